// SPDX-License-Identifier: GPL-2.0-or-later
// The status page without reloads: every 2 s it reads /status.json and
// redraws the writers, the waiting jobs, the pause note, the connections,
// the spool, the statistics and the latest jobs. The page's phrases in its
// own language come from its hidden #words list. Text from the server goes
// into the page as text, never as markup. The refresh line stays for a
// visitor who wants whole reloads, and for browsers without script.
(function () {
  "use strict";
  var words = {};
  var tools = { blanking: " (cdrecord)", "creating image": " (mkisofs)", writing: " (cdrecord)",
                fixating: " (cdrecord)" };
  var phrase = { blanking: "blanking CD-RW" };

  function word(key) { return words.hasOwnProperty(key) ? words[key] : key; }

  function clock(seconds) {
    seconds = Math.max(0, Math.floor(seconds));
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return two(Math.floor(seconds / 3600)) + ":" + two(Math.floor(seconds / 60) % 60) + ":" + two(seconds % 60);
  }

  function size(kb) { return kb <= 1024 ? kb + " KB" : Math.floor(kb / 1024) + " MB"; }

  function cell(row, content) {
    var td = document.createElement("td");
    td.setAttribute("bgcolor", "#ffffff");
    if (content instanceof Node) td.appendChild(content); else td.textContent = String(content);
    row.appendChild(td);
    return td;
  }

  // Replaces every row of table but its header row with rows; each cell
  // is named by its column's heading, as the server names its own.
  function fill(id, rows) {
    var table = document.getElementById(id);
    if (!table) return;
    var body = table.tBodies[0] || table;
    var all = Array.prototype.slice.call(body.rows);
    var header = null;
    all.forEach(function (row) {
      if (row.hasAttribute("bgcolor")) header = header || row; else body.removeChild(row);
    });
    rows.forEach(function (row) {
      if (header && row.cells.length === header.cells.length)
        Array.prototype.forEach.call(row.cells, function (td, i) {
          td.setAttribute("data-label", header.cells[i].textContent);
        });
      body.appendChild(row);
    });
  }

  function progress(w) {
    var span = document.createElement("span");
    if (w.state === "free") return span;
    if (w.state === "reserved") {
      span.textContent = clock(w.secondsLeft) + " " + word("until the reservation ends");
      return span;
    }
    var percent = Math.max(0, Math.min(100, w.percent));
    var bar = document.createElement("progress");
    bar.max = 100;
    bar.value = percent;
    bar.setAttribute("aria-label", word("Progress"));
    bar.textContent = percent + "%";
    span.appendChild(bar);
    var text = " " + percent + "%";
    if (w.totalKB > 0)
      text += ", " + Math.floor(w.writtenKB / 1024) + " " + word("of") + " " + Math.floor(w.totalKB / 1024) + " " +
              word("MB");
    if (w.speedKBs > 0) text += ", " + size(w.speedKBs) + "/s";
    if (w.secondsToGo !== null && w.secondsToGo >= 0) text += ", " + clock(w.secondsToGo) + " " + word("left");
    span.appendChild(document.createTextNode(text));
    return span;
  }

  function state(w) {
    if (w.state === "free")
      return word("free") + (w.queueLength > 0 ? ", " + w.queueLength + " " + word("waiting") : "");
    if (w.state === "reserved")
      return word("reserved") + (w.owner ? " " + word("by") + " " + w.owner : "") + ", " + word("waiting for a disc");
    return word(phrase[w.state] || w.state) + (tools[w.state] || "") + (w.owner ? " " + word("for") + " " + w.owner : "");
  }

  function writerRows(d) {
    return d.writers.map(function (w) {
      var tr = document.createElement("tr");
      [w.number, w.description, w.media, state(w)].forEach(function (v) { cell(tr, v); });
      cell(tr, progress(w));
      return tr;
    });
  }

  function waitingRows(d) {
    if (d.waiting.length === 0) {
      var none = document.createElement("tr");
      cell(none, "\u2013");
      cell(none, word("No job waits.")).colSpan = 3;
      return [none];
    }
    return d.waiting.map(function (j) {
      var tr = document.createElement("tr");
      cell(tr, j.position);
      cell(tr, j.owner === null ? word("anonymous") : j.owner);
      cell(tr, j.medium);
      cell(tr, j.position === 1 ? word("a writer to become free") : (j.position - 1) + " " + word("jobs ahead"));
      return tr;
    });
  }

  function dateText(iso) {
    var parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
    if (!parts) return iso;
    var day = new Date(Number(parts[1]), Number(parts[2]) - 1, Number(parts[3]));
    return day.toLocaleDateString(document.documentElement.lang || navigator.language || undefined);
  }

  function historyRows(d) {
    var askForProject = d.history.some(function (j) { return j.projectInfo; });
    return d.history.map(function (j) {
      var tr = document.createElement("tr");
      cell(tr, j.number);
      var time = document.createElement("time");
      time.dateTime = j.isoDate;
      time.textContent = dateText(j.isoDate);
      cell(tr, time);
      cell(tr, j.time);
      cell(tr, j.user === null ? word("anonymous") : j.user).align = "center";
      cell(tr, j.writer === null ? "\u2013" : j.writer);
      cell(tr, j.medium === null ? "\u2013" : j.medium);
      cell(tr, j.volumeID === null ? "\u2013" : j.volumeID);
      cell(tr, size(j.sizeKB)).align = "right";
      cell(tr, j.seconds === null ? "\u2013" : clock(j.seconds));
      var result = document.createElement("span");
      if (!j.ok) {
        var mark = document.createElement("strong");
        mark.textContent = word("failed") + ": ";
        result.appendChild(mark);
      }
      result.appendChild(document.createTextNode(j.result));
      var td = cell(tr, result);
      td.removeAttribute("bgcolor");
      td.className = "result " + (j.ok ? "ok" : "failed");
      if (askForProject) {
        var p = j.projectInfo;
        [p.initiator, p.addressee, p.project, p.contents].forEach(function (v) { cell(tr, v); });
      }
      return tr;
    });
  }

  function row(values) {
    var tr = document.createElement("tr");
    values.forEach(function (v) { cell(tr, v); });
    return tr;
  }

  function unknown(n) { return n === null ? "?" : n; }

  function gigabytes(kb) { return (Math.round(kb * 100 / 1048576) / 100).toFixed(2); }

  function show(d) {
    fill("writers", writerRows(d));
    fill("waiting", waitingRows(d));
    var paused = document.getElementById("paused");
    if (paused) paused.hidden = !d.uploadsPaused;
    fill("connects", [row([word("Connections"), d.connections.open, d.connections.max]),
                      row([word("Projects"), unknown(d.sessions.open), d.sessions.max])]);
    fill("store", [row([unknown(d.sessions.stored) + " " + word("projects"),
                        d.spool.perSessionMB + " " + word("MB") + " " + word("per project")]),
                   row([unknown(d.spool.usedMB) + " " + word("MB"), unknown(d.spool.maxMB) + " " + word("MB")])]);
    var t = d.totals;
    fill("statistics", [row([word("Sessions"), t.okSinceStart, t.okAll]),
                        row([word("GB written"), gigabytes(t.writtenKBSinceStart), gigabytes(t.writtenKBAll)])]);
    fill("sessions", historyRows(d));
    document.body.setAttribute("data-updated", String(Date.now()));
  }

  function update() {
    var request = new XMLHttpRequest();
    request.open("GET", "/status.json");
    request.timeout = 10000;
    request.onload = function () {
      if (request.status === 200) {
        try { show(JSON.parse(request.responseText)); } catch (e) { /* the next round tries again */ }
      }
    };
    request.send();
  }

  function start() {
    var list = document.querySelectorAll("#words [data-word]");
    Array.prototype.forEach.call(list, function (span) { words[span.getAttribute("data-word")] = span.textContent; });
    Array.prototype.forEach.call(document.querySelectorAll("#sessions time"), function (t) {
      t.textContent = dateText(t.getAttribute("datetime"));
    });
    var live = document.getElementById("live");
    if (live) live.hidden = false;
    window.setInterval(update, 2000);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();

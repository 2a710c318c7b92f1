// SPDX-License-Identifier: GPL-2.0-or-later
// What the client reads from a server: the reply lines of a job, taken
// apart at both protocol levels and gathered into a job's report, and the
// JSON of the status document.
#include <cstdlib>

#include "ClientConnection.h"
#include "FuzzText.h"
#include "JobReport.h"
#include "JsonValue.h"
#include "Refusals.h"
#include "ServerLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = FuzzText::of(data, size);
    JobReport report("burn");
    for (const std::string& line : FuzzText::lines(text)) {
        report.take(line);
        JobReport::reservationInWords(line);
        Refusals::explain(line);
        for (int level : {4, 5}) {
            ServerLine parsed = ServerLine::parse(line, level);
            if (parsed.writer < 0) std::abort();
            double percent = 0;
            int rank = 0;
            std::string words;
            ServerLine::WriterStatus status;
            parsed.percentDone(percent);
            parsed.trackPercent(percent);
            parsed.rank(rank);
            if (parsed.stage()) ServerLine::stageInWords(parsed.text);
            parsed.capacity(words);
            parsed.internal();
            parsed.writerStatus(status);
            parsed.question();
        }
    }
    report.words();
    JsonLine json;
    report.addTo(json);
    // what the client writes is JSON that its own reader takes back whole
    if (JsonValue::parse(json.add("text", text).text())["text"].text() != text) std::abort();
    try {
        JsonValue document = JsonValue::parse(text);
        document["writers"].items();
        document["version"].integerText();
    } catch (const ClientError&) {
    }
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/CommandFacts.h"
#include "protocol/ProjectRecorder.h"

class CommandWords;
class Config;
class ServerPro;
class Session;
class Store;

// The command table of one connection: takes a command line from the
// command loop, splits and decodes it, logs it (never a password), refuses
// anonymous clients where the server wants a login, records the editing
// commands of a project being saved, checks the word count and runs the
// command's handler. Each command is one row (Row): its facts and its
// handler, and every one of those steps reads the row, as do the protocol's
// over-long line, records of unknown commands and waiting-job filter
// (through ServerPro::commandFacts). The commands themselves are grouped by
// what they work on (ConnectionCommands, SessionCommands, ExportCommands,
// ProjectCommands, OptionCommands, JobCommands); the table holds the state
// they share besides the connection's: the credential, the client's
// identification and the project file being recorded. Owned by its
// ServerPro.
class CommandTable {
public:
    using Handler = void (*)(CommandTable& table, CommandWords& words);
    // One command. A row without handler is a word only a project records:
    // outside a recording it is an unknown command.
    struct Row {
        CommandFacts facts;
        Handler handler;
    };
    struct Rows {
        const Row* first;
        const Row* last;
        const Row* begin() const { return first; }
        const Row* end() const { return last; }
    };
    // Every row, in the table's order.
    static Rows rows();
    // The facts of a word's row (letter case ignored), null for none.
    static const CommandFacts* factsOf(const std::string& word);

    explicit CommandTable(ServerPro& server);
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // Runs one command line (cut, free of control characters). Refusals
    // are thrown as Exception* and answered by the command loop.
    void dispatch(const char* line);
    // The data commands (putFile, putFileContinue, putTrack) announce bytes
    // that the client sends right after the line, without waiting. An entry
    // takes them over when it hands the input stream on; bytes that no
    // entry took (a refusal) are read and dropped before the answer, so
    // that none of them is read as a command line.
    void takeAnnouncedData() { announced_ = 0; }

    ServerPro& server() { return server_; }
    static Store& store();

    // ---- the common checks (each throws the refusal) ----
    bool loggedIn() const { return credential_ != "unknown"; }
    void requireLoggedIn() const;
    Session& requireSession();
    static long long integerArgument(const CommandWords& words, int i);
    static long long octalArgument(const CommandWords& words, int i);
    // "file name contains /../"
    static void checkName(const std::string& name);

    // ---- shared state ----
    void setCredential(const std::string& hash) { credential_ = hash; }
    // The owner of this connection's sessions: the login name, or ":" and
    // the composed name of an anonymous client.
    std::string owner() const;
    std::string systemName = "unknown";
    std::string systemVersion = "unknown";
    std::string clientUserId = "unknown";
    std::string clientUserName = "unknown";
    ProjectRecorder& project() { return project_; }

private:
    // The row of a command word, null for an unknown one.
    static const Row* find(const std::string& word);
    // True when the command was recorded into the project file instead.
    bool recorded(const CommandWords& words, const Row* row);
    // Runs the command's row (null for an unknown word); an unknown command
    // that is not logged is answered without an exception.
    void runEntry(CommandWords& words, const Row* row, bool logged);
    void skipAnnouncedData();

    ServerPro& server_;
    std::string credential_ = "unknown";
    ProjectRecorder project_;
    long long announced_ = 0;
};

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "protocol/ProjectRecorder.h"

class CommandWords;
class Config;
class ServerPro;
class Session;
class Store;

// The command table of one connection: takes a command line from the
// command loop, splits and decodes it, logs it (never a password), refuses
// anonymous clients where the server wants a
// login, records the editing commands of a project being saved, and runs
// the command's entry. The commands themselves are grouped by what they
// work on (ConnectionCommands, SessionCommands, ExportCommands,
// ProjectCommands, OptionCommands); the table holds the state they share
// besides the connection's: the credential, the client's identification
// and the project file being recorded. Owned by its ServerPro.
class CommandTable {
public:
    using Handler = void (*)(CommandTable& table, CommandWords& words);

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
    // The bytes a command line announces (0 for a line of no data command,
    // or one without a valid size).
    long long announcedBytes(const char* line);

    ServerPro& server() { return server_; }
    static Store& store();

    // ---- the common checks (each throws the refusal) ----
    bool loggedIn() const { return credential_ != "unknown"; }
    void requireLoggedIn() const;
    Session& requireSession();
    // "error in command" unless the word count (command word included)
    // lies in [least, most].
    static void requireCount(const CommandWords& words, int least, int most);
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
    // The entry of a command word, null for an unknown one.
    static Handler find(const std::string& word);
    // True when the command was recorded into the project file instead.
    bool recorded(const CommandWords& words);
    // Runs the command's entry (handler, null for an unknown word); an
    // unknown command that is not logged is answered without an exception.
    void runEntry(CommandWords& words, Handler handler, bool logged);
    void skipAnnouncedData();

    ServerPro& server_;
    std::string credential_ = "unknown";
    ProjectRecorder project_;
    long long announced_ = 0;
};

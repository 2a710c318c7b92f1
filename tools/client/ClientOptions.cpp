// SPDX-License-Identifier: GPL-2.0-or-later
#include "ClientOptions.h"

#include <cstdlib>
#include <getopt.h>

namespace {

// Turns the command line into the fields of ClientOptions and prints the help. parse lets
// getopt_long work through the options, takes the words left over as the command and its
// arguments, and has checkCommand compare them with a table of forms. It returns -1 when the
// client is to go on, else the exit status to end with: 0 after help or version, 2 after an error.
// The values here stand for long options without a letter; they start at 1000, so they cannot meet
// the character code of a short option.
enum {
    kHelp = 1000,
    kVersion,
    kSsl,
    kCopies,
    kSpeed,
    kVerify,
    kVolumeId,
    kJoliet,
    kRockRidge,
    kNoJoliet,
    kNoRockRidge,
    kBootImage,
    kMulti,
    kMedium,
    kProtect,
    kLaserOff,
    kRejectEmpty,
    kRejectWithoutId,
    kOffline,
    kAcceptEmpty,
    kAcceptWithoutId,
    kKey,
    kAcceptMedium,
    kCancelOnQuestion,
    kToolOutput,
    kVerbose,
    kJson,
    kFollowLinks
};

// Takes text as a decimal number from 1 to limit. value is written only on success, so a refused
// number leaves the field as it was.
bool positive(const char* text, int limit, int& value) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    // The whole text has to be the number: "" leaves end at text, and "12x" leaves it at the x. A
    // number too large for long comes back as LONG_MAX or LONG_MIN, which the range test refuses
    // without a look at errno.
    if (end == text || *end != '\0' || n < 1 || n > limit) return false;
    // n is at most limit, which is an int, so the cast loses nothing.
    value = static_cast<int>(n);
    return true;
}

// Returns the exit status for a wrong command line, so that parse can report and leave in one
// statement. checkCommand drops the value and returns false, which parse turns into the same 2.
int fail(const std::string& text) {
    std::fprintf(stderr, "spindrake-client: %s; try 'spindrake-client --help'\n", text.c_str());
    return 2;
}

}  // namespace

// The text is kept by hand beside the code it describes. A new option in parse, a new form in
// checkCommand or a changed default needs its line here too. parse also takes --joliet and
// --rock-ridge, which the help does not list.
void ClientOptions::usage(FILE* out) {
    // fputs takes no format, so a percent sign in the help would need no doubling.
    std::fputs(
        "Usage: spindrake-client [OPTION]...\n"
        "       spindrake-client [OPTION]... burn DIR|IMAGE.iso\n"
        "       spindrake-client [OPTION]... --resume=ID burn\n"
        "       spindrake-client [OPTION]... blank [all|fast|session]\n"
        "       spindrake-client [OPTION]... copy\n"
        "       spindrake-client [OPTION]... read-image OUT.iso\n"
        "       spindrake-client [OPTION]... image DIR OUT.iso\n"
        "       spindrake-client [OPTION]... status\n"
        "Upload files and audio tracks into a session of a Spindrake server, link\n"
        "files the server offers, list its export directory, and burn, blank and\n"
        "read discs on its writers.\n"
        "\n"
        "  burn DIR|IMAGE.iso     upload the directory tree (or the ISO image as an\n"
        "                         image track) into a new session and burn it;\n"
        "                         with --resume=ID and no DIR, burn that session\n"
        "                         as it is on the server\n"
        "  blank [MODE]           blank a rewritable disc (MODE all, fast or session;\n"
        "                         default fast)\n"
        "  copy                   copy the master disc in the server's copy source\n"
        "                         drive onto --copies discs (CD or DVD)\n"
        "  read-image OUT.iso     read a disc into an image track of a session on\n"
        "                         the server (needs --user; the session is named by\n"
        "                         --session, else after OUT); the protocol has no\n"
        "                         command to fetch it, so the client tells where it lies\n"
        "  image DIR OUT.iso      upload DIR and write the ISO image the server makes\n"
        "                         of it to OUT.iso\n"
        "  status                 the server, what it offers, and its writers and\n"
        "                         readers with their media and state\n"
        "\n"
        "Connection:\n"
        "  -H, --host=HOST        server to connect to (default 127.0.0.1)\n"
        "  -p, --port=PORT        its command port (default 12411)\n"
        "  -u, --user=NAME        log in as NAME; the password is read from the\n"
        "                         SPINDRAKE_PASSWORD environment variable, else\n"
        "                         asked for on the terminal (without echo).\n"
        "                         Without --user the client works anonymously.\n"
        "      --ssl              talk to the server over SSL\n"
        "  -s, --session=ID       create the session ID (default: a session of\n"
        "                         this connection only, removed when it ends;\n"
        "                         without --user every session is of that kind,\n"
        "                         so it cannot be resumed later)\n"
        "  -r, --resume=ID        reopen the existing session ID\n"
        "\n"
        "Uploads:\n"
        "  -U, --upload=PATH[=NAME]  upload a file or directory tree (mode and\n"
        "                         modification times kept), as NAME in the session\n"
        "  -t, --track=FILE       upload an audio track (.wav, .mp3 or .ogg)\n"
        "  -l, --link=PATH[=NAME] link a file of the server's export directory\n"
        "  -L, --list=DIR         list a directory of the export directory\n"
        "      --follow-links[=all]  burn what the symbolic links of an uploaded\n"
        "                         tree point to: links to files and directories\n"
        "                         inside the tree, with =all also those pointing\n"
        "                         out of it. By default a link into the tree is\n"
        "                         burned as a link (Rock Ridge; with\n"
        "                         --no-rock-ridge it is left out, with a warning)\n"
        "                         and a link out of the tree is left out, with a\n"
        "                         warning\n"
        "\n"
        "Disc options (burn and copy; --speed and --medium also for blank):\n"
        "      --copies=N         number of copies\n"
        "      --speed=N          write speed\n"
        "      --verify           compare the disc with its source after writing\n"
        "      --volume-id=ID     volume ID of the image (at most 32 characters)\n"
        "      --no-rock-ridge    no Rock Ridge names and attributes in the image\n"
        "      --no-joliet        no Joliet names in the image (by default the\n"
        "                         image has both, so the disc keeps the file names;\n"
        "                         with neither it has upper-case ISO 9660 names:\n"
        "                         MY_LONG_FILE_NAME.TXT)\n"
        "      --boot-image=FILE  El Torito boot image, a path in the uploaded tree\n"
        "      --multi            leave the disc open for a further session\n"
        "                         (default: the disc is closed)\n"
        "      --medium=TYPE      CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW,\n"
        "                         DVD-RAM or \"DVD+R DL\" (the writers' media are\n"
        "                         shown by status)\n"
        "      --protect=KEY      write the disc protected by KEY\n"
        "      --laser-off        simulate the write (nothing is verified)\n"
        "      --reject-empty     ask before writing on an empty disc\n"
        "      --reject-without-id  ask before writing a disc without user ID\n"
        "      --offline          let the server go on without the client once the\n"
        "                         writer is reserved\n"
        "\n"
        "Medium questions while a job waits (default: ask on the terminal, or\n"
        "without one wait for another disc):\n"
        "      --accept-empty     accept an empty disc\n"
        "      --accept-without-id  accept a disc without user ID\n"
        "      --key=KEY          accept a disc protected by KEY\n"
        "      --accept-medium    accept a disc of another type than --medium\n"
        "      --cancel-on-question  cancel the job instead\n"
        "\n"
        "  -v, --tool-output      show the output of the server's disc tools\n"
        "      --verbose          show every line the server sends during a job\n"
        "                         (and its own final reply)\n"
        "      --json             job events and the result, and status, as JSON\n"
        "                         objects, one a line, on standard output\n"
        "  -q, --quiet            no progress output\n"
        "      --help             show this help and exit\n"
        "      --version          show the version and exit\n"
        "\n"
        "Ctrl-C while a job runs asks the server to cancel it; a second Ctrl-C\n"
        "ends the client at once. Every refusal of the server is shown as an\n"
        "error, with what is off and what turns it on where the client knows.\n"
        "\n"
        "Exit status:\n"
        "  0  the command and its job succeeded\n"
        "  1  the server refused a command, the job failed or was cancelled, or\n"
        "     the connection or a local file failed\n"
        "  2  an error in the command line\n",
        out);
}

// Options take effect in the order they stand: a later one replaces a single value, while uploads,
// tracks, links and lists are gathered in their order. An error ends the parse at once and leaves
// the fields set so far. The place in argv is kept in getopt's global optind, so a second call in
// the same process would go on where the first one stopped unless optind is set back.
int ClientOptions::parse(int argc, char** argv) {
    // With a null third column getopt_long returns the fourth. An option that also has a short
    // form gives its letter there, so --host and -H reach the same case. The row of zeros ends the
    // table, so new options go above it, each with its own case in the switch below.
    static const struct option longOptions[] = {{"host", required_argument, nullptr, 'H'},
                                                {"port", required_argument, nullptr, 'p'},
                                                {"user", required_argument, nullptr, 'u'},
                                                {"ssl", no_argument, nullptr, kSsl},
                                                {"session", required_argument, nullptr, 's'},
                                                {"resume", required_argument, nullptr, 'r'},
                                                {"upload", required_argument, nullptr, 'U'},
                                                {"track", required_argument, nullptr, 't'},
                                                {"link", required_argument, nullptr, 'l'},
                                                {"list", required_argument, nullptr, 'L'},
                                                {"quiet", no_argument, nullptr, 'q'},
                                                {"tool-output", no_argument, nullptr, 'v'},
                                                {"copies", required_argument, nullptr, kCopies},
                                                {"speed", required_argument, nullptr, kSpeed},
                                                {"verify", no_argument, nullptr, kVerify},
                                                {"volume-id", required_argument, nullptr, kVolumeId},
                                                {"joliet", no_argument, nullptr, kJoliet},
                                                {"rock-ridge", no_argument, nullptr, kRockRidge},
                                                {"no-joliet", no_argument, nullptr, kNoJoliet},
                                                {"no-rock-ridge", no_argument, nullptr, kNoRockRidge},
                                                {"boot-image", required_argument, nullptr, kBootImage},
                                                {"multi", no_argument, nullptr, kMulti},
                                                {"medium", required_argument, nullptr, kMedium},
                                                {"protect", required_argument, nullptr, kProtect},
                                                {"laser-off", no_argument, nullptr, kLaserOff},
                                                {"reject-empty", no_argument, nullptr, kRejectEmpty},
                                                {"reject-without-id", no_argument, nullptr, kRejectWithoutId},
                                                {"offline", no_argument, nullptr, kOffline},
                                                {"accept-empty", no_argument, nullptr, kAcceptEmpty},
                                                {"accept-without-id", no_argument, nullptr, kAcceptWithoutId},
                                                {"key", required_argument, nullptr, kKey},
                                                {"accept-medium", no_argument, nullptr, kAcceptMedium},
                                                {"cancel-on-question", no_argument, nullptr, kCancelOnQuestion},
                                                {"verbose", no_argument, nullptr, kVerbose},
                                                {"json", no_argument, nullptr, kJson},
                                                {"follow-links", optional_argument, nullptr, kFollowLinks},
                                                {"help", no_argument, nullptr, kHelp},
                                                {"version", no_argument, nullptr, kVersion},
                                                {nullptr, 0, nullptr, 0}};
    int c;
    // A colon marks a letter that takes a value; q and v take none. GNU getopt_long moves words
    // that are no options to the end unless POSIXLY_CORRECT is set, so "burn photos --copies=2"
    // works like "--copies=2 burn photos". Everything after a bare "--" is left as words.
    while ((c = ::getopt_long(argc, argv, "H:p:u:s:r:U:t:l:L:qv", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'H': host = optarg; break;
        case 'p':
            // 65535 is the highest TCP port, and 0 is refused by positive as no port to connect
            // to.
            if (!positive(optarg, 65535, port)) return fail("invalid port " + std::string(optarg));
            break;
        case 'u': user = optarg; break;
        case kSsl: ssl = true; break;
        case 's':
            // Both session options write the same two fields, so the last one given decides the ID
            // and whether it is reopened: "-s a -r b" resumes b, and "-r b -s a" creates a.
            session = optarg;
            resume = false;
            break;
        case 'r':
            session = optarg;
            resume = true;
            break;
        // The value is kept as typed: a PATH=NAME is not split here, and no file is looked at
        // while parsing.
        case 'U': uploads.push_back(optarg); break;
        case 't': tracks.push_back(optarg); break;
        case 'l': serverLinks.push_back(optarg); break;
        case 'L': lists.push_back(optarg); break;
        case 'q': quiet = true; break;
        case 'v': toolOutput = true; break;
        case kVerbose: verbose = true; break;
        case kJson: json = true; break;
        case kFollowLinks:
            // An optional value is taken only when it is joined with "=", so optarg is null for a
            // bare --follow-links. Written as "--follow-links all", the second word is not its
            // value but is left over and taken for the command or an argument.
            if (optarg != nullptr && std::string(optarg) != "all")
                return fail("--follow-links takes nothing or =all");
            // Without a value only links that stay inside the tree are followed; "all" also
            // follows those that lead out of it.
            links = optarg != nullptr ? TreeUpload::Links::FOLLOW_ALL : TreeUpload::Links::FOLLOW_INSIDE;
            break;
        case kCopies:
            // The range is 1 to 10000, so 0 and 10001 are both refused, and the message repeats
            // the text as it was typed.
            if (!positive(optarg, 10000, copies)) return fail("invalid number of copies " + std::string(optarg));
            break;
        case kSpeed:
            if (!positive(optarg, 1000, speed)) return fail("invalid speed " + std::string(optarg));
            break;
        case kVerify: verify = true; break;
        case kVolumeId: volumeId = optarg; break;
        // The positive and the negative form set the same flag, so the last one wins: "--no-joliet
        // --joliet" leaves Joliet on. The same holds for Rock Ridge.
        case kJoliet: joliet = true; break;
        case kRockRidge: rockRidge = true; break;
        case kNoJoliet: joliet = false; break;
        case kNoRockRidge: rockRidge = false; break;
        case kBootImage: bootImage = optarg; break;
        case kMulti: multi = true; break;
        case kMedium: medium = optarg; break;
        case kProtect:
            // --protect and --key share one test, since the first sets the key a disc is written
            // with and the second names the key of a disc to accept. A key that fails it is never
            // stored.
            if (!JobFollower::validKey(optarg))
                return fail("a key has 1 to 32 printable characters without blanks and %");
            protectKey = optarg;
            break;
        case kLaserOff: laserOff = true; break;
        case kRejectEmpty: rejectEmpty = true; break;
        case kRejectWithoutId: rejectWithoutId = true; break;
        case kOffline: offline = true; break;
        // This and the other accept options, --key and --cancel-on-question fill answers, the
        // replies prepared for medium questions, and not the options of the job itself.
        case kAcceptEmpty: answers.acceptEmpty = true; break;
        case kAcceptWithoutId: answers.acceptWithoutId = true; break;
        case kKey:
            if (!JobFollower::validKey(optarg))
                return fail("a key has 1 to 32 printable characters without blanks and %");
            answers.key = optarg;
            break;
        case kAcceptMedium: answers.acceptMedium = true; break;
        case kCancelOnQuestion: answers.cancelOnQuestion = true; break;
        // Help and version end the parse on the spot, so options after them are not read and the
        // command is not checked. An error that stands before them still wins, as the options are
        // taken in order. The help was asked for and goes to standard output, while errors go to
        // standard error.
        case kHelp: usage(stdout); return 0;
        case kVersion: std::printf("spindrake-client %s\n", SPINDRAKE_VERSION); return 0;
        // getopt_long has already printed what is wrong with the option, such as an unknown name
        // or a missing value, so only the hint follows and fail is not used.
        default: std::fputs("Try 'spindrake-client --help' for more information.\n", stderr); return 2;
        }
    }
    // optind now stands at the first word that is no option. From "image photos out.iso" the
    // command becomes image and the arguments photos and out.iso; with no word left the command
    // stays empty.
    if (optind < argc) command = argv[optind++];
    while (optind < argc) arguments.push_back(argv[optind++]);
    // checkCommand has printed its own error by the time it returns false, so only the status is
    // left to give.
    return checkCommand() ? -1 : 2;
}

// Looks at the form of the command only: its word, the number of its arguments and the mode of
// blank. Whether a directory or an image exists is not asked. It needs resume and arguments in
// their final state, so parse calls it last.
bool ClientOptions::checkCommand() {
    // least and most bound the number of arguments after the word, and both bounds are allowed.
    struct Form {
        const char* word;
        size_t least, most;
    };
    // A new command needs a row here, or it ends as unknown. burn and blank may stand alone, burn
    // for a resumed session and blank for its default mode.
    static const Form kForms[] = {{"burn", 0, 1},       {"blank", 0, 1}, {"copy", 0, 0},
                                  {"read-image", 1, 1}, {"image", 2, 2}, {"status", 0, 0}};
    // No command is a valid call: the first form in the help has options alone, for uploads, links
    // and lists.
    if (command.empty()) return true;
    for (const Form& form : kForms) {
        if (command != form.word) continue;
        // "image photos" has one argument where two are needed, and "copy disc.iso" has one where
        // none is allowed; both are refused here.
        if (arguments.size() < form.least || arguments.size() > form.most) {
            fail("wrong number of arguments for " + command);
            return false;
        }
        // The table allows burn without an argument, but only a resumed session gives it something
        // to burn, which a count cannot express. resume is final by now, so --resume may stand
        // before or after the word burn.
        if (command == "burn" && arguments.empty() && !resume) {
            fail("burn takes DIR or IMAGE.iso, or burns the session of --resume=ID without one");
            return false;
        }
        // The test for an empty list comes first, so arguments[0] is read only when there is one.
        // A plain "blank" passes.
        if (command == "blank" && !arguments.empty() && arguments[0] != "all" && arguments[0] != "fast" &&
            arguments[0] != "session") {
            fail("blank takes all, fast or session");
            return false;
        }
        // Returning at the matching word means that the end of the loop is reached only by a word
        // that is in no row.
        return true;
    }
    fail("unknown command " + command);
    return false;
}

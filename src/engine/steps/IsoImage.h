// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <ctime>
#include <string>

#include "engine/jobs/JobStep.h"

// The ISO 9660 image of a spool session made by the image tool: its command
// line from the job's options (boot images, isolinux discs, extensions,
// volume, preparer and publisher texts, multi-session continuation, the
// default files), the run that builds the image file or measures it, and
// the stream of the image to the client (createImage, with placeholder
// files left to the client and the transfer limit).
//
// With a writer (the burn jobs) the medium facts and the image file come
// from the writer held by the calling thread; without one (createImage)
// the image is built for a new disc and written to standard output.
class IsoImage : public JobStep {
public:
    // The writer held by the calling thread ("Internal error: Has no writer").
    explicit IsoImage(ServerPro& server);
    // No writer: createImage.
    IsoImage(ServerPro& server, std::nullptr_t);

    // Adds the arguments to process (made for programPath("mkisofs"),
    // maybe holding "-print-size" already) and starts it in the session's
    // data directory.
    void buildImageArgs(Process& process);
    // Builds the image file, or with imageOnTheFly only measures it
    // (imageSectors). "mkisofs timeout", "can't make CD-image".
    void run_mkisofs();
    // Streams the image to the client as numbered replies 701 and 702.
    void createISOImage();

    // ---- texts (facts in, texts out) ----
    // An option and its value (client text, maybe beginning with "-") as
    // one argument, option=value: neither the image tool nor the DVD
    // writer tool, which passes the image tool's options on and reads some
    // itself, can take the value for an option of its own.
    static std::string valueArg(const char* option, const std::string& value);
    // The volume ID: the option, or the time as "YYYY-MM-DD hh:mm"; ":"
    // becomes "_" with HFS; at most 32 characters.
    static std::string volumeId(const std::string& option, time_t now, bool hfs);
    // The boot emulation option for a boot image of size bytes (-1 when
    // missing): "" for the floppy sizes, "-no-emul-boot" or
    // "-hard-disk-boot".
    static std::string bootEmulation(long long size);
    // "<dir>/boot.cat" in the boot image's directory; "boot.cat" (the image
    // root) when it has none, since the image tool finds no absolute name.
    static std::string bootCatalog(const std::string& bootImage);
    static std::string preparerText(const std::string& key);
    static std::string publisherText(time_t sessionStart, const std::string& user, const std::string& organization);
    // The first sector of a placeholder file: true with the text for reply
    // 702 (from the size to the word) and the placeholder's size in bytes.
    static bool placeholderSector(const char* sector, std::string& text, long long& size);

    // The facts of one line of the image tool's output.
    struct ToolLine {
        int totalExtents = -1;  // "Total extents scheduled to be written = %d"
        bool numbered = false;  // begins with a number (after blanks)
        long number = 0;
        bool extentsWritten = false;  // the number is followed by " extents written"
        bool kbyte = false;           // ... by a blank
        bool percent = false;         // ... by "." (a progress line)
        double percentDone = 0;
    };
    // A leading number above kMaxToolNumber makes no numbered line.
    static constexpr long kMaxToolNumber = 0x7fffffff;
    static ToolLine parseToolLine(const char* line);

private:
    static constexpr int kSectorSize = 2048;
    // The medium record of the writer, null without writer.
    MediumInfo* writerMedium() const;
    // The disc is a CD-R or CD-RW (always so without writer).
    bool onCD() const;
    // The root of the image: the session's first track.
    std::string dataDirectory() const;
    time_t sessionStart() const;
    void addBootArgs(Process& process, const std::string& dataDir) const;
    void addIsolinuxArgs(Process& process, const std::string& dataDir) const;
    static void copyIsolinux(int dirFd, const std::string& binPath, bool fromLink);
    // The next line of the tool; a silence of 120 seconds terminates it:
    // "mkisofs timeout".
    static const char* readToolLine(Process& process);
    // The lines the tool's standard error holds (at least one read); false
    // at its end.
    bool forwardErrorLines(Process& process);
    // Reads the tool's output in pieces of kReadPiece; the conversation may
    // gather the sectors, and sends them each time the tool has nothing
    // more for the moment and at the end.
    void streamImage(Process& process);
    static constexpr size_t kReadPiece = 262144;
    // One complete sector of the image, number n: handed to the
    // conversation, or dropped as part of a placeholder file.
    void sendSector(const char* sector, long long n);
    // The sectors gathered out. "Unexpected end of outStream".
    void flushSectors();

    long long skipSectors_ = 0;
    long long allowanceKB_ = 0;
};

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "spool/AudioSignature.h"

class InputStream;
class Process;

// Turns an encoded audio track into CD audio while it is uploaded: the
// announced bytes are read from the connection's input stream and piped
// through an external decoder, whose raw 16-bit stereo PCM at 44,100 Hz
// comes back in blocks of 4,096 bytes for the session to append to the
// track file. The first block starts with 44 zero bytes, the room that
// writeHeader fills with the WAV header when the track is closed.
//
// A decoder that cannot write CD audio itself (other rates or channel
// counts) is followed by a resampler that reads its output. The first bytes
// of the input are checked against the type's signature, so that what is
// plainly no audio is refused at once.
//
// The pump is non-blocking on both pipes with one poll a pass, so neither
// side can stall the other; the decoder's standard error is read and
// dropped on the same poll. The converter owns the tool processes (the destructor ends
// them) but not the input stream. Derived classes only choose the tools.
// Used by one session on its connection's thread.
class AudioToWAV {
public:
    static constexpr int kBlockSize = 4096;
    static constexpr int kHeaderSize = 44;

    virtual ~AudioToWAV();
    AudioToWAV(const AudioToWAV&) = delete;
    AudioToWAV& operator=(const AudioToWAV&) = delete;

    void setInputStream(InputStream* stream) { in_ = stream; }
    // count more bytes follow on the input stream for this track.
    void addInput(long count) { remaining_ += count; }
    // No more input will be announced.
    void finishInput();
    // Pumps until there is a block: data points to it (valid until the next
    // call) and its length is returned. 0: all announced input is read and
    // more may come, or the decoder has finished and everything was
    // returned. Throws Exception* "unexpected end of inStream" and, after
    // skipping the rest of the announced bytes, "unexpected end of
    // converter" or, when the input does not start like audio of the type,
    // "the track is not <type> audio".
    int nextBlock(const char*& data);
    // Writes the 44-byte WAV header at offset 0 of the track file; its data
    // length is the file's length after the header.
    void writeHeader(int fd) const;

    // The decoder's output has ended.
    bool finished() const { return state_ == DECODER_FINISHED; }
    // Every tool ended with status 0 and audio came out. Waits for the tools,
    // whose input is closed: for a finished decoder only.
    bool succeeded();

    // PCM bytes received from the decoder (without the 44 reserved bytes).
    long dataBytes() const { return dataBytes_; }
    // The header for that many PCM bytes.
    static void buildHeader(long dataBytes, unsigned char header[kHeaderSize]);

protected:
    // Starts the decoder and the resampler, if any, whose arguments are all
    // added; typeName names the type in the refusal.
    AudioToWAV(std::unique_ptr<Process> converter, AudioSignature::Check signature, const char* typeName,
               std::unique_ptr<Process> resampler = nullptr);

private:
    enum State { FILLING, INPUT_COMPLETE, INPUT_CLOSED, DECODER_FINISHED };

    // The tool whose output is the track.
    Process& output() const { return resampler_ ? *resampler_ : *converter_; }
    void waitForIo();
    void drainStderr();
    void checkSignature();
    void skipRemaining();
    void readOutput();
    void feedInput();
    int takeBlock(const char*& data);

    InputStream* in_ = nullptr;
    std::unique_ptr<Process> converter_;
    std::unique_ptr<Process> resampler_;
    AudioSignature::Check signature_;
    const char* typeName_;
    bool signatureChecked_ = false;
    long remaining_ = 0;
    int inPos_ = 0;
    int inFill_ = 0;
    int outFill_ = kHeaderSize;
    long dataBytes_ = 0;
    char inBuffer_[kBlockSize];
    char outBuffer_[kBlockSize] = {};
    State state_ = FILLING;
    bool stderrOpen_ = true;
    // What the last poll found ready.
    bool outReady_ = false;
    bool inReady_ = false;
};

// SPDX-License-Identifier: GPL-2.0-or-later
#include "spool/AudioToWAV.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exception.h"
#include "core/Process.h"
#include "core/UniqueFd.h"
#include "net/InputStream.h"

namespace {

void put16(unsigned char* p, unsigned value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* p, unsigned long value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void startTool(Process& tool) {
    tool.logCommandLine();
    tool.start(nullptr, true);
    int err = tool.stderrFd();
    int flags = ::fcntl(err, F_GETFL);
    if (flags >= 0) ::fcntl(err, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

AudioToWAV::AudioToWAV(std::unique_ptr<Process> converter, AudioSignature::Check signature, const char* typeName,
                       std::unique_ptr<Process> resampler)
    : converter_(std::move(converter)), resampler_(std::move(resampler)), signature_(signature), typeName_(typeName) {
    startTool(*converter_);
    if (resampler_) {
        // Only the resampler holds the read end, so the decoder learns of a
        // resampler that ended early.
        resampler_->setStdin(converter_->releaseStdout());
        startTool(*resampler_);
    }
}

AudioToWAV::~AudioToWAV() {
    // A tool that finishes its output when it is told to end must not wait
    // for a reader that is gone.
    UniqueFd(output().releaseStdout()).reset();
    converter_->terminate();
    if (resampler_) resampler_->terminate();
}

bool AudioToWAV::succeeded() {
    bool good = converter_->getResult() == 0;
    if (resampler_ && resampler_->getResult() != 0) good = false;
    return good && dataBytes_ > 0;
}

void AudioToWAV::finishInput() {
    if (state_ == FILLING) state_ = INPUT_COMPLETE;
}

int AudioToWAV::nextBlock(const char*& data) {
    for (;;) {
        waitForIo();
        readOutput();
        if (state_ == DECODER_FINISHED) {
            if (remaining_ > 0 || inPos_ < inFill_) {
                // The decoder gave up early: what it never took is skipped,
                // so the command stream stays in step.
                skipRemaining();
                throw new Exception("unexpected end of converter");
            }
            return takeBlock(data);
        }
        // Input is fed on every pass, also when a full block goes back: the
        // decoder then never waits for input while its output is stored.
        feedInput();
        if (outFill_ == kBlockSize) return takeBlock(data);
        if (remaining_ == 0) {
            // Bytes still buffered reach the decoder with the next call.
            if (state_ == FILLING) return 0;
            if (state_ == INPUT_COMPLETE && inPos_ >= inFill_) {
                converter_->closeStdin();
                state_ = INPUT_CLOSED;
            }
        }
    }
}

int AudioToWAV::takeBlock(const char*& data) {
    data = outBuffer_;
    int length = outFill_;
    outFill_ = 0;
    return length;
}

void AudioToWAV::skipRemaining() {
    if (in_ != nullptr && remaining_ > 0) in_->skip(remaining_);
    remaining_ = 0;
    inPos_ = inFill_ = 0;
}

void AudioToWAV::waitForIo() {
    // The resampler of a chain says next to nothing (it runs quietly), so
    // only the decoder's messages need reading away.
    Process::IoReady ready = output().waitForIo(Process::OUTPUT | Process::INPUT | (stderrOpen_ ? Process::ERRORS : 0),
                                                0, converter_.get(), converter_.get());
    outReady_ = ready.output;
    inReady_ = ready.input;
    if (ready.errors) drainStderr();
}

void AudioToWAV::drainStderr() {
    // The decoders' messages carry nothing the server uses; a full pipe
    // would stop the decoder.
    char discard[kBlockSize];
    ssize_t n;
    while ((n = ::read(converter_->stderrFd(), discard, sizeof discard)) > 0) {
    }
    if (n == 0) stderrOpen_ = false;
}

void AudioToWAV::readOutput() {
    if (!outReady_ || outFill_ >= kBlockSize || state_ == DECODER_FINISHED) return;
    ssize_t n = output().readStdout(outBuffer_ + outFill_, static_cast<size_t>(kBlockSize - outFill_));
    if (n == 0) {
        state_ = DECODER_FINISHED;
    } else if (n > 0) {
        outFill_ += static_cast<int>(n);
        dataBytes_ += n;
    }
}

void AudioToWAV::feedInput() {
    if (inPos_ >= inFill_ && remaining_ > 0) {
        int want = static_cast<int>(std::min<long>(remaining_, kBlockSize));
        int n = in_ != nullptr ? in_->read(inBuffer_, 0, want) : -1;
        if (n < 1) {
            remaining_ = 0;
            inPos_ = inFill_ = 0;
            throw new Exception("unexpected end of inStream");
        }
        inFill_ = n;
        inPos_ = 0;
        remaining_ -= n;
        checkSignature();
    }
    if (inReady_ && inPos_ < inFill_ && converter_->stdinFd() >= 0) {
        ssize_t n = converter_->writeStdin(inBuffer_ + inPos_, static_cast<size_t>(inFill_ - inPos_));
        if (n > 0) {
            inPos_ += static_cast<int>(n);
        } else if (n < 0 && errno == EPIPE) {
            // The decoder stopped reading; its output end tells the rest.
            converter_->closeStdin();
        }
    }
}

void AudioToWAV::checkSignature() {
    if (signatureChecked_) return;
    signatureChecked_ = true;
    if (signature_ == nullptr ||
        signature_(reinterpret_cast<const unsigned char*>(inBuffer_), static_cast<size_t>(inFill_)))
        return;
    skipRemaining();
    converter_->closeStdin();
    throw new Exception("the track is not %s audio", typeName_);
}

void AudioToWAV::buildHeader(long dataBytes, unsigned char header[kHeaderSize]) {
    unsigned long data = static_cast<unsigned long>(dataBytes);
    std::copy_n("RIFF", 4, header);
    put32(header + 4, data + 36);
    std::copy_n("WAVE", 4, header + 8);
    std::copy_n("fmt ", 4, header + 12);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, 2);
    put32(header + 24, 44100);
    put32(header + 28, 176400);
    put16(header + 32, 4);
    put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    put32(header + 40, data);
}

void AudioToWAV::writeHeader(int fd) const {
    // The data length is what the file holds after the header: the PCM
    // bytes received, unless a block could not be stored.
    long data = dataBytes_;
    struct stat st;
    if (::fstat(fd, &st) == 0) data = st.st_size >= kHeaderSize ? static_cast<long>(st.st_size) - kHeaderSize : 0;
    unsigned char header[kHeaderSize];
    buildHeader(data, header);
    ssize_t n;
    do {
        n = ::pwrite(fd, header, sizeof header, 0);
    } while (n < 0 && errno == EINTR);
}

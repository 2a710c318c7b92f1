// SPDX-License-Identifier: GPL-2.0-or-later
#include "core/ThreadRoot.h"

#include <exception>

#include "core/Exception.h"

std::string ThreadRoot::Failure::logLine() const {
    return (exception ? "Exception: " : "Catched: ") + text;
}

std::optional<ThreadRoot::Failure> ThreadRoot::run(const std::function<void()>& work) {
    Failure failure;
    try {
        work();
        return std::nullopt;
    } catch (Exception* e) {
        ExceptionPtr owned(e);
        failure.exception = true;
        failure.text = e->message();
    } catch (const std::exception& e) {
        failure.text = e.what();
    } catch (...) {
        failure.text = "unknown exception";
    }
    return failure;
}

void ThreadRoot::asException(const std::function<void()>& work) {
    std::optional<Failure> failure;
    try {
        work();
        return;
    } catch (Exception*) {
        throw;
    } catch (...) {
        std::exception_ptr thrown = std::current_exception();
        failure = run([thrown] { std::rethrow_exception(thrown); });
    }
    throw new Exception("%s", failure->text.c_str());
}

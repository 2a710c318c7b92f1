// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "drive/Output.h"

// The simulated medium identifier (dvd+rw-mediainfo DEVICE): prints the
// drive's inquiry and the medium's profile, disc status and first track.
class MediaInfoTool {
public:
    MediaInfoTool(Output& out, Output& err) : out_(out), err_(err) {}
    int run(const std::vector<std::string>& arguments);

private:
    int identify(const std::string& device);

    Output& out_;
    Output& err_;
};

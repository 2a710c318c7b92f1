#pragma once

#include "protocol/Server.h"

// The command session with the DVD operations (formatting, blanking and
// writing DVDs), which the DVD writing work adds here.
class DVDplusRW : public Server {
public:
    explicit DVDplusRW(Socket& socket);
    ~DVDplusRW() override;
};

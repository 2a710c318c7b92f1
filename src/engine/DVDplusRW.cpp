/*
 * Hands the socket to Server and adds no behaviour of its own.
 */
#include "engine/DVDplusRW.h"

DVDplusRW::DVDplusRW(Socket& socket) : Server(socket) {}

DVDplusRW::~DVDplusRW() = default;

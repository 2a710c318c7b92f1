// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class ClientOptions;

// The disc commands of the client, each over a connection of its own:
// burn a directory tree or an image, blank a rewritable disc, copy the
// master disc in the server's copy source drive, read a disc
// into an image track of a session on the server, make the ISO image of a
// tree and save it locally, and show the server's writers. Each returns
// the exit status; a refusal of the server is thrown as ClientError.
class DiscCommands {
public:
    static int burn(const ClientOptions& options);
    static int blank(const ClientOptions& options);
    static int copy(const ClientOptions& options);
    static int readImage(const ClientOptions& options);
    static int image(const ClientOptions& options);
    static int status(const ClientOptions& options);
};

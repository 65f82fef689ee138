// WASI has no signals, and its C library refuses the header.
#ifndef __wasi__
#include <csignal>
#endif
#include <iostream>

int main()
{
    // A reader of standard output that has gone loses the greeting, as a full disk would,
    // and the program still ends with status 0 instead of being killed by SIGPIPE.
#ifdef SIGPIPE
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#endif

    // std::endl flushes, so the line is out before main returns.
    std::cout << "Hello world!" << std::endl;
    return 0;
}

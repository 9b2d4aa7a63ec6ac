// The options of the stand-in server that make it behave as a test of a
// watching service needs: end by itself, shut down slowly, never end on
// request, write lines to its output.  They sit among the JVM options
// (JavaOptions) and look like system properties, -Dstandin.<name>[=<value>];
// every other option is ignored, as a JVM ignores what it does not use.
#ifndef TAVRIN_TESTBED_SERVER_OPTIONS_H
#define TAVRIN_TESTBED_SERVER_OPTIONS_H

const long STANDIN_NEVER = -1;

struct ServerOptions
{
    long exitAfterMs;       // ends by itself this long after it listens; 0: at once, before
                            // listening; STANDIN_NEVER: not by itself
    unsigned long exitCode; // the exit code when it ends by itself
    long stopDelayMs;       // after a stop request, this long before it ends and leaves
                            // clean-exit; STANDIN_NEVER: ends at once, leaves nothing
    bool ignoreStop;        // a stop request is answered and nothing more
    unsigned long lines;    // bytes of numbered lines to write first (numbered_lines.h)
    unsigned long ticks;    // lines to write first, one a second, with their time
};

// Reads the options, arguments[0, count).  The lines of out= and err= are
// not kept: WriteOptionLines writes them.  Returns false, with a message on
// standard error, on an option of our own it does not know or a value it
// cannot read: a test with a mistyped option must fail, not run a server
// that behaves as usual.
bool ParseServerOptions(int count, char **arguments, ServerOptions *options);

// Writes the text of every out= option to standard output and of every
// err= option to standard error, in the order given, each as a line of its
// own and flushed at once.
void WriteOptionLines(int count, char **arguments);

#endif

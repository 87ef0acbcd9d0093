/* The options duktape is built with, on top of the configuration the Debian package ships.
 * Included by the build's duk_config.h at its place for overrides; plain C. */
#ifndef KORALIND_DUKTAPE_OPTIONS_H
#define KORALIND_DUKTAPE_OPTIONS_H

/* A running script is stoppable: every so many bytecode instructions the executor asks the
 * engine whether the script must end (the host's interrupt or a call's time limit), and while
 * the answer is yes every catch point rethrows until the script has left the engine. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) KoralindDuktapeStopRequested(udata)
#if defined(__cplusplus)
extern "C" {
#endif
/* udata is the heap's user data: the engine that made the heap. */
duk_bool_t KoralindDuktapeStopRequested(void* udata);
#if defined(__cplusplus)
}
#endif

/* Speed. Integers kept as such while they fit 48 bits, instead of as doubles, and
 * JSON.stringify's fast path: both off in the shipped configuration. Activation and catcher
 * records reused instead of allocated on every call and try: on there already, named so that
 * they stay. None changes what a script computes. */
#define DUK_USE_FASTINT
#define DUK_USE_CACHE_ACTIVATION
#define DUK_USE_CACHE_CATCHER
#define DUK_USE_JSON_STRINGIFY_FASTPATH

#endif

/* What the fixture mods and the tests that load them agree on: where the mod
   writes what it saw in guest memory, and the order of its imports. Read by C
   for the console's CPU and by C++ on the host. */
#ifndef SKF_FIXTURE_MOD_H
#define SKF_FIXTURE_MOD_H

/* Guest words the mod's code writes. */
#define FIXTURE_SEEN_ARGUMENT 0x80500000u /* the entry hook: the hooked function's a0 */
#define FIXTURE_SEEN_RESULT 0x80500004u   /* the return hook: the hooked function's result */
#define FIXTURE_OPTION 0x80500008u        /* the event callback: the "level" option */
#define FIXTURE_VERSION 0x8050000Cu       /* major, minor and patch, one word each */
#define FIXTURE_CALLBACK_COUNT 0x80500018u
#define FIXTURE_THROUGH_LOOKUP 0x8050001Cu /* the replacement called through a function pointer */

/* Imports in import order, all from the runtime ("*"). */
#define FIXTURE_IMPORT_GET_CONFIG_U32 0
#define FIXTURE_IMPORT_GET_MOD_VERSION 1
#define FIXTURE_IMPORT_GET_RETURN_S32 2
#define FIXTURE_IMPORT_COUNT 3

#endif

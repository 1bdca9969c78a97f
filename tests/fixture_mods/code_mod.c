/* The fixture code mod, built for the console's CPU: it replaces
   game_add_one, hooks game_scale at entry and return, raises its own event
   "scaled" from the return hook, and its callback on that event reads the
   mod's option and version through the runtime's exports. */
#include "fixture_mod.h"

typedef unsigned int u32;

/* Resolved when the mod is linked at load time; weak so that the link of
   the ELF leaves them at zero. */
#define IMPORT extern __attribute__((weak))
IMPORT int portrt_get_config_u32(const char* option_id);
IMPORT void portrt_get_mod_version(u32* major, u32* minor, u32* patch);
IMPORT int portrthook_get_return_s32(void);
IMPORT void scaled(void); /* the mod's event: calling it raises it */

#define WORD(address) (*(volatile u32*)(address))

int mod_add_one(int x) { return x * 3 + 42; }

/* A word holding a function's address: relocated when the mod is placed. */
int (*mod_dispatch[1])(int) = {mod_add_one};

void mod_scale_entered(int x) { WORD(FIXTURE_SEEN_ARGUMENT) = (u32)x; }

void mod_scale_returned(void) {
    WORD(FIXTURE_SEEN_RESULT) = (u32)portrthook_get_return_s32();
    scaled();
}

void mod_on_scaled(void) {
    u32 major, minor, patch;
    WORD(FIXTURE_OPTION) = (u32)portrt_get_config_u32("level");
    portrt_get_mod_version(&major, &minor, &patch);
    WORD(FIXTURE_VERSION) = major;
    WORD(FIXTURE_VERSION + 4) = minor;
    WORD(FIXTURE_VERSION + 8) = patch;
    WORD(FIXTURE_CALLBACK_COUNT) += 1;
    WORD(FIXTURE_THROUGH_LOOKUP) = (u32)mod_dispatch[0](1);
}

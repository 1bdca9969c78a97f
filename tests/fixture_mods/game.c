/* Two functions of the fixture game, built for the console's CPU and put in
   the fixture ROM; the test's section table holds host functions that do the
   same. */

int game_add_one(int x) { return x + 1; }

int game_scale(int x) { return x * 2 + 5; }

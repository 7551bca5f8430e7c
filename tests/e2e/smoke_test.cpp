// A short run of the whole program, for the builds that differ from the full one only in how
// it was compiled or where it was installed: a window, life in it, Space held printing a block
// each generation, and a close ending it with status 0 and nothing said on standard error.
#include "fixture.h"

TEST_F(Running, ShowsLifePrintsWhileSpaceIsHeldAndClosesCleanly) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    EXPECT_GT(GrownLife(window), 0) << "the picture holds colours other than black and white";

    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 30; }, 30)) << "Space held printed too little";
    server->Key(XK_space, false);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing goes on after Space was released";
    EXPECT_TRUE(PrintedInOrder(program->Stdout()));

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
    EXPECT_EQ(program->Stderr(), "");
}

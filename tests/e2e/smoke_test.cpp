// A short run of the whole program, for the builds that differ from the full one only in how
// it was compiled or where it was installed: a window, life in it, Space held printing a block
// each generation, and a close ending it with status 0 and nothing said on standard error.
#include "fixture.h"

TEST_F(Running, ShowsLifePrintsWhileSpaceIsHeldAndClosesCleanly) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    long white = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            white = WhitePixels(window);
            return white < 0 || white >= 100;
        },
        30))
        << "life never grew out of the noise: " << white << " white pixels";
    EXPECT_GT(white, 0) << "the picture holds colours other than black and white";

    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 30; }, 30)) << "Space held printed too little";
    server->Key(XK_space, false);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing goes on after Space was released";
    Blocks blocks = ParseBlocks(program->Stdout());
    EXPECT_TRUE(blocks.wellFormed) << program->Stdout().substr(0, 200);
    for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
        ASSERT_EQ(blocks.cycles[i], blocks.cycles[i - 1] + 1) << "block " << i;

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
    EXPECT_EQ(program->Stderr(), "");
}

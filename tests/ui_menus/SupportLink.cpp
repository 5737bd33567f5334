// The board fixtures and the fake OmniFocus runner, shared with the menus' tests.
#include "board/BoardTestSupport.cpp"
#include "omnifocus/OmniFocusTestSupport.cpp"

// The board fixtures of the core tests, shared with the Optimize screen's tests.
#include "board/BoardTestSupport.cpp"

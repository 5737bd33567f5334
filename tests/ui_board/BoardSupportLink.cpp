// The board fixtures of the core tests, shared with the board view's tests.
#include "board/BoardTestSupport.cpp"

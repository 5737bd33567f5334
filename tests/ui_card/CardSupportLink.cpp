// The board fixtures of the core tests, shared with the card's tests.
#include "board/BoardTestSupport.cpp"

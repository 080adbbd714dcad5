// Declares a free function loose that takes no arguments and returns an int.
int loose();

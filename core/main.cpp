#include "core/Application.h"

// The game takes no command-line arguments.
int main()
{
    return RunApplication();
}

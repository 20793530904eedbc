// The program's one application object; WinMain comes with the framework.
#include "desktop/win32/TandrelApp.h"

CTandrelApp theApp;

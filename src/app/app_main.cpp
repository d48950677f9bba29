// The program's entry point: the toolkit's main() creating the application object.
#include "app/velmora_app.h"

wxIMPLEMENT_APP(vt::CVelmoraFerroxApp);

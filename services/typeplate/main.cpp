// KxTypeplate: serves the VTx device type plate as the component
// "deviceTypeplate".

#include "KxTypeplateMain.h"

int main(int argc, const char** argv)
{
    kxtypeplate::vtx::KxTypeplateMain mainObject(argc, argv, 5, "deviceTypeplate");
    return mainObject();
}

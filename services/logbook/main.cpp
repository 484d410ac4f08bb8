// KxVTxLogbook: serves the customer and the service logbook as the
// component "logbook".

#include "LgbMain.h"

int main(int argc, const char** argv)
{
    lgb::LgbMain mainObject(argc, argv, 5, "logbook");
    return mainObject();
}

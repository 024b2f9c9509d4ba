#include "Savefile.h"

bool commitWhole(QSaveFile& file)
{
    if (!file.isOpen())
        return false;
    // Not committed, the file object discards what it wrote when it is
    // destroyed; its error text still says why the write failed.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return false;
    return file.commit();
}

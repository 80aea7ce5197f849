#include "FuzzInput.h"
#include "procAdmin.h"

// Any text gives a number; it is that of the first three parts alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::Text(data, size);
    const qint32 number = VersionToNumber(text);
    fuzz::Require(VersionToNumber(text + ".7") == number || text.count('.') < 2, "a fourth part is ignored");
    return 0;
}

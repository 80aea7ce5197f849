#include "proc_dll_share.h"

#include <QMap>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace {

void CheckSlotNumber(int n) {
    if (n < 1 || n > 6) throw std::out_of_range("exchange record: no slot " + std::to_string(n));
}

}  // namespace

// A length beyond the slot reads only the slot.
QString TDllString::GetSlot(int n) const {
    CheckSlotNumber(n);
    const std::int32_t length = qMin(Lengths[n - 1], SlotCapacity);
    if (length <= 0) return QString();
    return QString::fromUtf8(reinterpret_cast<const char*>(Slots[n - 1]), length);
}

// Refuses what would leave the record: the slot would otherwise be
// overrun, or a wrong slot written.
void TDllString::SetSlot(int n, const QString& text) {
    CheckSlotNumber(n);
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > SlotCapacity)
        throw std::out_of_range("exchange record: text of " + std::to_string(bytes.size()) +
                                " bytes does not fit a slot of 256");
    std::memcpy(Slots[n - 1], bytes.constData(), bytes.size());
    Lengths[n - 1] = static_cast<std::int32_t>(bytes.size());
}

bool FitsSlot(const QString& text) { return text.toUtf8().size() <= SlotCapacity; }

namespace {

void* EntryPoint(void* library, const char* name) {
    void* entry = dlsym(library, name);
    if (entry == nullptr) throw std::runtime_error(dlerror());
    return entry;
}

}  // namespace

const TPortvane& LoadPortvane(const QString& folder) {
    static QMap<QString, TPortvane> loaded;
    const auto found = loaded.constFind(folder);
    if (found != loaded.constEnd()) return *found;
    const QByteArray file = (folder + '/' + PortvaneFileName).toLocal8Bit();
    void* library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    TPortvane portvane;
    portvane.BasaSelect = reinterpret_cast<decltype(&PortvaneBasaSelect)>(EntryPoint(library, "PortvaneBasaSelect"));
    portvane.PassShow = reinterpret_cast<decltype(&PortvanePassShow)>(EntryPoint(library, "PortvanePassShow"));
    return *loaded.insert(folder, portvane);
}

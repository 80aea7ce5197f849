#include "VostrelSchema.h"

// The data columns of the Vostrel tables. Keys, links and self-links come
// from the transfer plan; these are the rest of a repair shop's schema.
namespace vostrel {

namespace {

using K = TColumnKind;
using R = TValueRole;

TDataColumn Str(const char* name, int length, R role) { return {name, K::Varchar, length, role}; }
TDataColumn Fixed(const char* name, int length, R role) { return {name, K::FixedChar, length, role}; }
TDataColumn Memo(const char* name, R role = R::Note) { return {name, K::Memo, 0, role}; }
TDataColumn Date(const char* name) { return {name, K::DateTime, 0, R::Date}; }
TDataColumn Money(const char* name, R role = R::Price) { return {name, K::Money, 0, role}; }
TDataColumn Qty(const char* name, R role = R::Count) { return {name, K::Quantity, 0, role}; }
TDataColumn Flag(const char* name) { return {name, K::Flag, 0, R::Flag}; }
TDataColumn Int(const char* name, R role = R::SmallNumber) { return {name, K::Integer, 0, role}; }
TDataColumn Name(int length = 100) { return Str("name", length, R::Name); }

}  // namespace

const std::vector<TCatalogueTable>& DataColumnCatalogue() {
    static const std::vector<TCatalogueTable> catalogue = {
        {"ClientGrup", {Name(), Flag("IsDefault")}},
        {"ClientCategory", {Name(), Qty("Discount", R::Percent)}},
        {"Client",
         {Name(150), Str("Phone", 50, R::Phone), Str("Phone2", 50, R::Phone), Str("Address", 255, R::Address),
          Str("Email", 100, R::Email), Fixed("INN", 12, R::Inn), Memo("Note"), Date("DateReg"),
          Money("Balance", R::Amount), Flag("IsFirm")}},
        {"Equip", {Name()}},
        {"Repair", {Name(), Money("Price")}},
        {"SpTovarBrend", {Name()}},
        {"SpTovarView", {Name()}},
        {"Units", {Name(50), Fixed("Code", 3, R::Code)}},
        {"SpPolomka", {Name(255)}},
        {"SpPoint", {Name(), Str("Address", 255, R::Address), Str("Phone", 50, R::Phone)}},
        {"SpSklad", {Name(), Str("Address", 255, R::Address), Flag("IsMain")}},
        {"SpAppearance", {Name(255)}},
        {"master",
         {Name(), Str("Phone", 50, R::Phone), Qty("Percent", R::Percent), Flag("IsActive"), Date("DateHire")}},
        {"ServiceGrup", {Name()}},
        {"Service", {Name(255), Money("Price"), Qty("Duration", R::Rate), Fixed("Article", 10, R::Article)}},
        {"TypePhone", {Name()}},
        {"Phone", {Name(150), Memo("Note")}},
        {"PartsGrup", {Name()}},
        {"Parts",
         {Name(255), Str("Article", 50, R::Article), Money("PriceIn"), Money("PriceOut"), Qty("Quantity"),
          Qty("MinQuantity"), Fixed("Barcode", 13, R::Barcode), Memo("Note")}},
        {"SpUsersGroup", {Name(), Flag("IsAdmin")}},
        {"SpUsersPrava", {Str("Prava", 100, R::Word), Flag("Allowed")}},
        {"SpUsers",
         {Name(), Str("PasswordHash", 255, R::PasswordHash), Str("FullName", 150, R::PersonName), Flag("IsBlocked"),
          Date("LastLogin")}},
        {"SpValuta", {Name(50), Fixed("Code", 3, R::Code), Str("Symbol", 5, R::Word)}},
        {"SpValutaKurs", {Date("DateKurs"), Qty("Kurs", R::Rate)}},
        {"ImportScheme",
         {Name(), Int("ColArticle"), Int("ColName"), Int("ColPrice"), Int("FirstRow"), Qty("Markup", R::Percent)}},
        {"BlackList", {Str("SerialNumber", 50, R::SerialNumber), Memo("Reason", R::Problem), Date("DateAdd")}},
        {"Options", {Name(), Memo("OptionValue", R::Word)}},
        {"SpKassaPayForm", {Name(), Flag("IsCash")}},
        {"PartsNaklad",
         {Str("Number", 20, R::DocNumber), Date("DateNakl"), Int("TypeNakl"), Money("Summa", R::Amount),
          Flag("IsProveden"), Memo("Note")}},
        {"PartsNakladCon",
         {Qty("Quantity"), Money("Price"), Money("Summa", R::Amount), Str("SerialNumber", 50, R::SerialNumber)}},
        {"Basa",
         {Str("Number", 20, R::DocNumber),
          Date("DateIn"),
          Date("DataGotovPre"),
          Date("DateOut"),
          Str("ClientName", 150, R::PersonName),
          Str("ClientPhone", 50, R::Phone),
          Str("ClientAddress", 255, R::Address),
          Str("SerialNumber", 50, R::SerialNumber),
          Fixed("IMEI", 15, R::Imei),
          Str("Polomka", 255, R::Problem),
          Str("Appearance", 255, R::Appearance),
          Str("Komplekt", 255, R::Equipment),
          Memo("Note"),
          Money("PriceEstimate"),
          Money("Prepayment", R::Amount),
          Money("Summa", R::Amount),
          Flag("IsGarant"),
          Flag("IsReady"),
          Flag("IsIssued"),
          Int("Status")}},
        {"BasaKvitan", {Str("Number", 20, R::DocNumber), Date("DateKvitan"), Memo("KvitanText")}},
        {"BasaClientAgreement",
         {Date("DateAgreement"), Money("Summa", R::Amount), Flag("Agreed"), Str("Note", 255, R::Note)}},
        {"ClientNotice",
         {Date("DateNotice"), Str("TypeNotice", 30, R::Word), Str("NoticeText", 255, R::Note), Flag("IsSent")}},
        {"EquipBasa", {Qty("Quantity"), Str("Note", 100, R::Note)}},
        {"SpValueDop", {Name(), Int("TypeValue"), Flag("IsRequired")}},
        {"BasaValueDop", {Str("ValueText", 255, R::Word)}},
        {"SpValueDopPrava", {Flag("CanEdit")}},
        {"system", {Str("Ver", 20, R::Version), Date("DateUpdate")}},
        {"TableLog",
         {Date("DateLog"), Str("UserName", 100, R::PersonName), Str("Action", 255, R::Word), Memo("Details")}},
        {"BasaDebt", {Date("DateDebt"), Money("Summa", R::Amount), Flag("IsPaid")}},
        {"BasaParts",
         {Qty("Quantity"), Money("Price"), Money("Summa", R::Amount), Str("SerialNumber", 50, R::SerialNumber)}},
        {"BasaPlanService", {Qty("Quantity"), Money("Price"), Date("DatePlan")}},
        {"BasaService", {Qty("Quantity"), Money("Price"), Money("Summa", R::Amount), Date("DateWork")}},
        {"BasaZakazParts",
         {Qty("Quantity"), Money("Price"), Date("DateZakaz"), Int("Status"), Str("Note", 255, R::Note)}},
        {"BrakParts", {Qty("Quantity"), Str("Reason", 255, R::Problem), Date("DateBrak")}},
        {"Kassa",
         {Date("DateKassa"), Money("Summa", R::Amount), Int("TypeOper"), Str("Note", 255, R::Note), Flag("IsFiscal")}},
        {"SpMol", {Name(), Str("Post", 100, R::Word)}},
        {"SkladBasa",
         {Str("SerialNumber", 50, R::SerialNumber), Date("DateIn"), Str("Place", 50, R::Code), Memo("Note")}},
        {"SkladBasaHistory", {Date("DateOper"), Str("Oper", 100, R::Word)}},
        {"SkladBasaHistoryEquip", {Qty("Quantity")}},
        {"SkladClientSync", {Date("DateSync"), Str("ExternalId", 50, R::Article), Fixed("Hash", 32, R::Code)}},
    };
    return catalogue;
}

}  // namespace vostrel

/*
 * Parses the input as a connection string, then checks that its first 200 characters survive
 * quoting in both styles.
 */
#include "EDatabaseError.h"
#include "FuzzInput.h"
#include "TConnectionString.h"

// Any text either parses or raises EDatabaseError; a value put back with
// AdoValue or OdbcValue parses to itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = fuzz::Text(data, size);
    try {
        const db::TConnectionString parsed = db::TConnectionString::Parse(text);
        (void)parsed.Value("Provider");
    } catch (const db::EDatabaseError&) {
    }
    const QString value = text.left(200);
    // B follows the quoted value, so a semicolon or quote that ended the value early would show in
    // A or B. These parses stand outside the try block: an exception here ends the run.
    const db::TConnectionString ado = db::TConnectionString::Parse("A=" + db::AdoValue(value) + ";B=1");
    fuzz::Require(ado.Value("A") == value, "AdoValue reads back");
    fuzz::Require(ado.Value("B") == "1", "AdoValue ends its attribute");
    const db::TConnectionString odbc = db::TConnectionString::Parse(db::OdbcAttribute("A", value) + "B=1;");
    fuzz::Require(odbc.Value("A") == value, "OdbcValue reads back");
    fuzz::Require(odbc.Value("B") == "1", "OdbcValue ends its attribute");
    (void)db::ScrubSecrets(text, {value.left(3)});
    return 0;
}

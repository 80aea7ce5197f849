#pragma once

#include <QString>
#include <string>
#include <vector>

// Russian words of a repair shop, for realistic generated rows (UTF-8).
namespace vostrel {

using TWordList = std::vector<std::string>;

// Names of the rows of a reference table ("Дисплеи", "Наличные", …); empty
// for tables whose names are made otherwise (clients, masters, devices, parts).
const TWordList& RowNamesOf(const QString& table);

// Values of a word column (rights, notice kinds, journal actions, …).
const TWordList& WordsOf(const QString& table, const QString& column);

const TWordList& Surnames();  // male forms ending in -ов, -ев or -ин
const TWordList& MaleFirstNames();
const TWordList& FemaleFirstNames();
const TWordList& MalePatronymics();
const TWordList& FemalePatronymics();
const TWordList& Cities();
const TWordList& Streets();
const TWordList& ModelSeries();  // brand and series: "Samsung Galaxy A"
const TWordList& PartKinds();
const TWordList& FirmNames();
const TWordList& Problems();
const TWordList& Appearances();
const TWordList& Accessories();
const TWordList& Notes();

}  // namespace vostrel

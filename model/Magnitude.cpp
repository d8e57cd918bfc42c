/*
 * Writes "id:name;" in the classic locale, so the id never gets digit grouping or other locale
 * formatting.
 */
#include "model/Magnitude.h"

#include <locale>
#include <sstream>
#include <utility>

Magnitude::Magnitude(int32_t id_, std::string name_) : id(id_), name(std::move(name_)) {}

std::string Magnitude::ToString() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << id << ':' << name << ';';
    return out.str();
}

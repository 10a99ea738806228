// Printcmm: the "-dcmm" dump of C-- phrases, as parenthesised prefix forms
// in pretty-printing boxes.
#pragma once

#include <string>
#include <vector>

#include "asmcomp/cmm.h"
#include "utils/format.h"

namespace Printcmm {

void print_component(Format::formatter& ppf, const Cmm::machtype_component& c);
void print_machtype(Format::formatter& ppf, const Cmm::machtype& t);
std::string comparison_text(Cmm::comparison c);
std::string chunk_text(Cmm::memory_chunk c);
std::string operation_text(const Cmm::operation& o);
void print_expression(Format::formatter& ppf, const Cmm::expr& e);
void print_fundecl(Format::formatter& ppf, const Cmm::fundecl& f);
void print_data(Format::formatter& ppf, const std::vector<Cmm::data_item>& l);
void print_phrase(Format::formatter& ppf, const Cmm::phrase& p);

}  // namespace Printcmm

#include "asmcomp/compilenv.h"
namespace Compilenv {
std::pair<unit_infos*, Digest::t> read_unit_info(const std::string& f) { throw Error(error_kind::Corrupted_unit_info, f); }
void write_unit_info(const unit_infos&, const std::string&) {}
}

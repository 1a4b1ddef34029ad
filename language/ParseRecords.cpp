/*
 * Stores a comparison's three texts in its record, replacing any earlier ones.
 */
#include "language/ParseRecords.h"

namespace dbshell {
inline namespace v2 {

void PComparison::setPComparison(std::string first, std::string op, std::string second) {
  // The parameters are this call's own strings, so moving avoids a second copy.
  left_.setPOperand(std::move(first));
  op_.setPOp(std::move(op));
  right_.setPOperand(std::move(second));
}

}  // namespace v2
}  // namespace dbshell

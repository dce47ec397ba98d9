#include "engine/Passes.h"

namespace quillet {

// Not converted yet: the markup these passes handle passes through unchanged.
void DropCapPass(ConversionContext&) {}
void LinkPass(ConversionContext&) {}
void FieldPass(ConversionContext&) {}
void ImagePass(ConversionContext&, std::string_view) {}

} // namespace quillet

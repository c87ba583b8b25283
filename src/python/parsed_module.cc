/*
 * Defines ParsedModule's special members where Arena is complete, since the header only
 * forward-declares it and unique_ptr's deleter needs the full type.
 */
#include "python/arena.h"
#include "python/ast.h"
#include "python/parser.h"

namespace vestigo::py {

ParsedModule::ParsedModule(std::unique_ptr<Arena> arena, const ast::Module* module)
    : arena_(std::move(arena)), module_(module) {}
ParsedModule::ParsedModule(ParsedModule&&) noexcept = default;
ParsedModule& ParsedModule::operator=(ParsedModule&&) noexcept = default;
ParsedModule::~ParsedModule() = default;

}  // namespace vestigo::py

/*
 * Writes a Python syntax tree as indented text, appended to a string the caller owns. The two
 * entry points seed a Dumper with a root node; it pops one Item at a time, and either prints it or
 * expands it into smaller items that go back on the same stack. Nesting therefore grows a heap
 * vector instead of the call stack. Statements, exception handlers and match cases start lines of
 * their own, while expressions, patterns and their parts stay inline on the line of their owner.
 * Absent nodes and empty identifiers both print as null.
 */
#include "python/ast_dump.h"

#include <cstdio>
#include <vector>

namespace vestigo::py {

using namespace ast;

namespace {

/// One pending piece of output. Expanding a node pushes its pieces in reverse, so the
/// stack pops them in print order.
struct Item {
    // Text to Line and Constant_ are printed by emit as soon as they are popped; the other tags go
    // through expand. The tag is also the only record of what type the node pointer has, so each
    // tag must be paired with the type that expand casts it back to.
    enum Tag : std::uint8_t {
        Text, Ident, Int, Range, Line, Stmt_, Expr_, Pattern_, TypeParam_, Arg_, Arguments_,
        Keyword_, Alias_, WithItem_, Comprehension_, Handler_, Case_, Constant_
    };
    Tag tag;
    // For a Constant_ item without a node, this holds the ConstantKind of a singleton pattern
    // instead.
    std::uint32_t a = 0;  // depth, range start, or integer value
    std::uint32_t b = 0;  // range end
    const void* node = nullptr;
    // Not owned. The characters must stay alive until the item is popped, which holds for string
    // literals and for names stored in the tree, but would not for a temporary std::string.
    std::string_view text;
};

void quote_text(std::string_view s, std::string& out) {
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The comparisons below need an unsigned value. Where char is signed, byte 0xC3 would be
        // -61 and would wrongly pass the test for values under 0x20.
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Large enough for the longest escape written here: backslash, u, four hex digits and the
        // terminating zero take 7 bytes.
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
            // A lone surrogate, kept as its three-byte form.
            unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
            // Skips two of the three bytes; the loop's own increment takes care of the remaining
            // one.
            i += 2;
        } else {
            // Bytes from 0x80 up are copied as they are, so multi-byte UTF-8 characters pass
            // through unescaped.
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Unlike quote_text, this escapes every byte outside printable ASCII, since a bytes value has no
// encoding to preserve. The two bytes 0x41 0xFF print as b"A\xff".
void quote_bytes(std::string_view s, std::string& out) {
    out += "b\"";
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    out += '"';
}

// Only Str and Bytes read value. Numbers print just their kind, so the constants 1 and 2 both dump
// as Int and two trees that differ only there give the same text.
void constant_value(ConstantKind kind, std::string_view value, std::string& out) {
    switch (kind) {
        case ConstantKind::None: out += "None"; break;
        case ConstantKind::True: out += "True"; break;
        case ConstantKind::False: out += "False"; break;
        case ConstantKind::Ellipsis: out += "..."; break;
        case ConstantKind::Int: out += "Int"; break;
        case ConstantKind::Float: out += "Float"; break;
        case ConstantKind::Complex: out += "Complex"; break;
        case ConstantKind::Str: quote_text(value, out); break;
        case ConstantKind::Bytes: quote_bytes(value, out); break;
    }
}

// Turns nodes into text with an explicit stack. Each expansion collects its pieces in seq_ in
// reading order, then flush_sequence moves them to stack_ reversed, so the first piece is popped
// first and a child is printed in full before the text that follows it.
class Dumper {
public:
    explicit Dumper(std::string& out) : out_(out) {}

    // Prints first and everything below it. The stack is empty again on return, so one Dumper can
    // run several roots in turn.
    void run(Item first) {
        stack_.push_back(first);
        while (!stack_.empty()) {
            // Copied rather than referenced: the slot is popped at once, and emit pushes new items
            // that may reallocate the vector.
            Item item = stack_.back();
            stack_.pop_back();
            emit(item);
        }
    }

private:
    // ---- building the sequence of one expansion ----
    void t(std::string_view s) { seq_.push_back({Item::Text, 0, 0, nullptr, s}); }
    // Kept apart from t because emit prints an empty identifier as null, whereas empty text prints
    // nothing.
    void id(std::string_view s) { seq_.push_back({Item::Ident, 0, 0, nullptr, s}); }
    // The value travels in an unsigned 32-bit field and emit casts it back to signed, so -1 is
    // stored as 0xFFFFFFFF and prints as -1. Values outside the 32-bit signed range don't survive
    // the trip.
    void num(std::int64_t v) { seq_.push_back({Item::Int, static_cast<std::uint32_t>(v), 0, nullptr, {}}); }
    template <class T>
    void node(Item::Tag tag, const T* p) {
        // Null children become plain text here, so a node item queued through this method has a
        // non-null pointer and expand can dereference it unchecked.
        if (!p) {
            t("null");
            return;
        }
        seq_.push_back({tag, 0, 0, p, {}});
    }
    void e(const Expr* p) { node(Item::Expr_, p); }
    void pat(const Pattern* p) { node(Item::Pattern_, p); }
    template <class T>
    void list(Item::Tag tag, Span<T*> items) {
        t("[");
        for (std::uint32_t i = 0; i < items.size; ++i) {
            if (i) t(",");
            node(tag, items[i]);
        }
        t("]");
    }
    void exprs(Span<Expr*> items) { list(Item::Expr_, items); }
    void idents(Span<Identifier> items) {
        t("[");
        for (std::uint32_t i = 0; i < items.size; ++i) {
            if (i) t(",");
            id(items[i]);
        }
        t("]");
    }
    /// Statement-list field: printed as a block of lines below the statement.
    template <class T>
    void block(std::string_view name, Item::Tag tag, Span<T*> items, std::uint32_t depth) {
        // An empty block leaves no trace in the output, unlike an empty inline list. A missing
        // else branch simply has no .orelse line.
        if (items.empty()) return;
        // The field label sits one level below its statement and the entries two levels below. For
        // a function at depth 1, the header is indented 2 spaces, .body 4 and the statements
        // inside 6.
        seq_.push_back({Item::Line, depth + 1, 0, nullptr, name});
        // Entries bypass the null check in node, so they must be non-null. The depth has to travel
        // with each item because it is expanded later, when its parent is long gone from the
        // stack.
        for (T* s : items) seq_.push_back({tag, depth + 2, 0, s, {}});
    }

    void flush_sequence() {
        // The test reads i before decrementing it, so a sequence of three visits 2, 1, 0 and stops
        // without the unsigned index wrapping; an empty sequence does nothing.
        for (std::size_t i = seq_.size(); i-- > 0;) stack_.push_back(seq_[i]);
        // Must be empty before the next expansion, or the old pieces would be queued twice.
        // Clearing keeps the capacity for reuse.
        seq_.clear();
    }

    // Leaf items return straight from the switch. The rest are expanded and their pieces pushed,
    // to be handled by later turns of the loop in run.
    void emit(const Item& item) {
        switch (item.tag) {
            case Item::Text: out_ += item.text; return;
            case Item::Ident:
                if (item.text.empty()) out_ += "null";
                else out_ += item.text;
                return;
            case Item::Int: out_ += std::to_string(static_cast<std::int32_t>(item.a)); return;
            case Item::Range:
                out_ += '@';
                out_ += std::to_string(item.a);
                out_ += ':';
                out_ += std::to_string(item.b);
                return;
            // Starts a new line for a block label. The leading dot separates labels such as .body
            // from statement headers, which have none.
            case Item::Line:
                out_ += '\n';
                out_.append(2 * item.a, ' ');
                out_ += '.';
                out_ += item.text;
                return;
            case Item::Constant_:
                // A node means a Constant expression. Without one, the item comes from a
                // MatchSingleton pattern, which carries just its kind in a; the empty value passed
                // below is not read for None, True or False.
                if (item.node) {
                    auto* c = static_cast<const Constant*>(item.node);
                    out_ += "Constant(";
                    constant_value(c->value_kind, c->value, out_);
                } else {
                    out_ += "MatchSingleton(";
                    constant_value(static_cast<ConstantKind>(item.a), {}, out_);
                }
                out_ += ')';
                return;
            default: break;
        }
        expand(item);
        flush_sequence();
    }

    // Writes to out_ at once, not through seq_. That is correct only as the first act of an
    // expansion: the item has just been popped, so everything before it is already printed and
    // everything it queues comes later.
    void line(std::uint32_t depth, std::string_view head) {
        out_ += '\n';
        out_.append(2 * depth, ' ');
        out_ += head;
    }

    // Fills seq_ with the pieces of one node and never descends into children itself; they are
    // queued as items of their own. Only statements, handlers and cases use the depth in a.
    void expand(const Item& item) {
        switch (item.tag) {
            case Item::Stmt_: expand_stmt(static_cast<const Stmt*>(item.node), item.a); break;
            // A handler sits two levels below its try statement and, unlike a statement, prints no
            // source range. A null type, as in a bare except, gives type=null.
            case Item::Handler_: {
                auto* h = static_cast<const ExceptHandler*>(item.node);
                line(item.a, "ExceptHandler");
                t(" type=");
                e(h->type);
                t(" name=");
                id(h->name);
                block("body", Item::Stmt_, h->body, item.a);
                break;
            }
            // Depth carries on through the cases: with match at depth 1, .cases is at 2,
            // match_case at 3, its .body at 4 and the statements at 5, which is 10 spaces.
            case Item::Case_: {
                auto* c = static_cast<const MatchCase*>(item.node);
                line(item.a, "match_case");
                t(" pattern=");
                pat(c->pattern);
                t(" guard=");
                e(c->guard);
                block("body", Item::Stmt_, c->body, item.a);
                break;
            }
            case Item::Expr_: expand_expr(static_cast<const Expr*>(item.node)); break;
            case Item::Pattern_: expand_pattern(static_cast<const Pattern*>(item.node)); break;
            case Item::TypeParam_: {
                auto* p = static_cast<const TypeParam*>(item.node);
                switch (p->kind) {
                    case TypeParamKind::TypeVar: {
                        auto* v = p->as<TypeVar>();
                        t("TypeVar(name=");
                        id(v->name);
                        t(",bound=");
                        e(v->bound);
                        t(",default_value=");
                        e(v->default_value);
                        t(")");
                        break;
                    }
                    case TypeParamKind::ParamSpec:
                        t("ParamSpec(name=");
                        id(p->as<ParamSpec>()->name);
                        t(",default_value=");
                        e(p->as<ParamSpec>()->default_value);
                        t(")");
                        break;
                    case TypeParamKind::TypeVarTuple:
                        t("TypeVarTuple(name=");
                        id(p->as<TypeVarTuple>()->name);
                        t(",default_value=");
                        e(p->as<TypeVarTuple>()->default_value);
                        t(")");
                        break;
                }
                break;
            }
            case Item::Arg_: {
                auto* a = static_cast<const Arg*>(item.node);
                t("arg(arg=");
                id(a->arg);
                t(",annotation=");
                e(a->annotation);
                t(")");
                break;
            }
            // Fields follow the order of Python's own ast. There, kw_defaults has one entry per
            // keyword-only argument, with none for a required one; a null entry here prints as
            // null, so the pairing stays readable.
            case Item::Arguments_: {
                auto* a = static_cast<const Arguments*>(item.node);
                t("arguments(posonlyargs=");
                list(Item::Arg_, a->posonlyargs);
                t(",args=");
                list(Item::Arg_, a->args);
                t(",vararg=");
                node(Item::Arg_, a->vararg);
                t(",kwonlyargs=");
                list(Item::Arg_, a->kwonlyargs);
                t(",kw_defaults=");
                exprs(a->kw_defaults);
                t(",kwarg=");
                node(Item::Arg_, a->kwarg);
                t(",defaults=");
                exprs(a->defaults);
                t(")");
                break;
            }
            case Item::Keyword_: {
                auto* k = static_cast<const Keyword*>(item.node);
                t("keyword(arg=");
                id(k->arg);
                t(",value=");
                e(k->value);
                t(")");
                break;
            }
            case Item::Alias_: {
                auto* a = static_cast<const Alias*>(item.node);
                t("alias(name=");
                id(a->name);
                t(",asname=");
                id(a->asname);
                t(")");
                break;
            }
            case Item::WithItem_: {
                auto* w = static_cast<const WithItem*>(item.node);
                t("withitem(context_expr=");
                e(w->context_expr);
                t(",optional_vars=");
                e(w->optional_vars);
                t(")");
                break;
            }
            case Item::Comprehension_: {
                auto* c = static_cast<const Comprehension*>(item.node);
                t("comprehension(target=");
                e(c->target);
                t(",iter=");
                e(c->iter);
                t(",ifs=");
                exprs(c->ifs);
                t(",is_async=");
                // Printed as 1 or 0, the integer form that Python's ast also uses for this field.
                num(c->is_async ? 1 : 0);
                t(")");
                break;
            }
            default: break;
        }
    }

    // Adds the field only when there are type parameters, so the line of an ordinary function or
    // class doesn't mention it. It is inline, so it must be queued before any block.
    void type_params(Span<TypeParam*> params) {
        if (params.empty()) return;
        t(" type_params=");
        list(Item::TypeParam_, params);
    }

    // Prints the header at once, then queues the range and inline fields, then the blocks. Blocks
    // must come last: an inline field queued after one would land at the end of the last nested
    // line.
    void expand_stmt(const Stmt* s, std::uint32_t depth) {
        line(depth, kind_name(s->kind));
        // Directly follows the kind name with no space; a start of 0 and an end of 4 print as
        // @0:4. Statements are the only nodes that show a range.
        seq_.push_back({Item::Range, s->start, s->end, nullptr, {}});
        switch (s->kind) {
            case StmtKind::FunctionDef:
            // Both forms are read through FunctionDef and print the same fields, so only the kind
            // given to kind_name above can tell them apart. The async for, async with and except*
            // forms work the same way.
            case StmtKind::AsyncFunctionDef: {
                auto* f = s->as<FunctionDef>();
                t(" name=");
                id(f->name);
                t(" args=");
                node(Item::Arguments_, f->args);
                t(" decorator_list=");
                exprs(f->decorator_list);
                t(" returns=");
                e(f->returns);
                type_params(f->type_params);
                block("body", Item::Stmt_, f->body, depth);
                break;
            }
            case StmtKind::ClassDef: {
                auto* c = s->as<ClassDef>();
                t(" name=");
                id(c->name);
                t(" bases=");
                exprs(c->bases);
                t(" keywords=");
                list(Item::Keyword_, c->keywords);
                t(" decorator_list=");
                exprs(c->decorator_list);
                type_params(c->type_params);
                block("body", Item::Stmt_, c->body, depth);
                break;
            }
            case StmtKind::Return: t(" value="); e(s->as<Return>()->value); break;
            case StmtKind::Delete: t(" targets="); exprs(s->as<Delete>()->targets); break;
            case StmtKind::Assign:
                t(" targets=");
                exprs(s->as<Assign>()->targets);
                t(" value=");
                e(s->as<Assign>()->value);
                break;
            case StmtKind::TypeAlias: {
                auto* a = s->as<TypeAlias>();
                t(" name=");
                e(a->name);
                type_params(a->type_params);
                t(" value=");
                e(a->value);
                break;
            }
            case StmtKind::AugAssign: {
                auto* a = s->as<AugAssign>();
                t(" target=");
                e(a->target);
                t(" op=");
                t(operator_name(a->op));
                t(" value=");
                e(a->value);
                break;
            }
            case StmtKind::AnnAssign: {
                auto* a = s->as<AnnAssign>();
                t(" target=");
                e(a->target);
                t(" annotation=");
                e(a->annotation);
                t(" value=");
                // Null for a bare annotation such as x: int, which prints value=null.
                e(a->value);
                t(" simple=");
                num(a->simple);
                break;
            }
            case StmtKind::For:
            case StmtKind::AsyncFor: {
                auto* f = s->as<For>();
                t(" target=");
                e(f->target);
                t(" iter=");
                e(f->iter);
                block("body", Item::Stmt_, f->body, depth);
                block("orelse", Item::Stmt_, f->orelse, depth);
                break;
            }
            case StmtKind::While: {
                auto* w = s->as<While>();
                t(" test=");
                e(w->test);
                block("body", Item::Stmt_, w->body, depth);
                block("orelse", Item::Stmt_, w->orelse, depth);
                break;
            }
            // Python's ast stores an elif as an If inside orelse, so each further elif in a chain
            // is indented 4 more spaces.
            case StmtKind::If: {
                auto* i = s->as<If>();
                t(" test=");
                e(i->test);
                block("body", Item::Stmt_, i->body, depth);
                block("orelse", Item::Stmt_, i->orelse, depth);
                break;
            }
            case StmtKind::With:
            case StmtKind::AsyncWith: {
                auto* w = s->as<With>();
                t(" items=");
                list(Item::WithItem_, w->items);
                block("body", Item::Stmt_, w->body, depth);
                break;
            }
            case StmtKind::Match: {
                auto* m = s->as<Match>();
                t(" subject=");
                e(m->subject);
                block("cases", Item::Case_, m->cases, depth);
                break;
            }
            case StmtKind::Raise:
                t(" exc=");
                e(s->as<Raise>()->exc);
                t(" cause=");
                e(s->as<Raise>()->cause);
                break;
            // The blocks appear in source order and empty ones vanish, so a try with only a
            // finally shows .body and .finalbody.
            case StmtKind::Try:
            case StmtKind::TryStar: {
                auto* tr = s->as<Try>();
                block("body", Item::Stmt_, tr->body, depth);
                block("handlers", Item::Handler_, tr->handlers, depth);
                block("orelse", Item::Stmt_, tr->orelse, depth);
                block("finalbody", Item::Stmt_, tr->finalbody, depth);
                break;
            }
            case StmtKind::Assert:
                t(" test=");
                e(s->as<Assert>()->test);
                t(" msg=");
                e(s->as<Assert>()->msg);
                break;
            case StmtKind::Import: t(" names="); list(Item::Alias_, s->as<Import>()->names); break;
            // With an empty module, as in from . import x, the line reads module=null and the
            // level is what shows how many leading dots there were.
            case StmtKind::ImportFrom: {
                auto* i = s->as<ImportFrom>();
                t(" module=");
                id(i->module);
                t(" names=");
                list(Item::Alias_, i->names);
                t(" level=");
                num(i->level);
                break;
            }
            case StmtKind::Global: t(" names="); idents(s->as<Global>()->names); break;
            case StmtKind::Nonlocal: t(" names="); idents(s->as<Nonlocal>()->names); break;
            case StmtKind::Expr: t(" value="); e(s->as<ExprStmt>()->value); break;
            case StmtKind::Pass:
            case StmtKind::Break:
            case StmtKind::Continue: break;
        }
    }

    void comp(Span<Comprehension*> generators) { list(Item::Comprehension_, generators); }

    // Everything under an expression stays on one line: no case here queues a block and quoted
    // strings have their newlines escaped. That is why expression items carry no depth.
    void expand_expr(const Expr* x) {
        switch (x->kind) {
            case ExprKind::BoolOp:
                t("BoolOp(op=");
                t(operator_name(x->as<BoolOp>()->op));
                t(",values=");
                exprs(x->as<BoolOp>()->values);
                t(")");
                break;
            case ExprKind::NamedExpr:
                t("NamedExpr(target=");
                e(x->as<NamedExpr>()->target);
                t(",value=");
                e(x->as<NamedExpr>()->value);
                t(")");
                break;
            case ExprKind::BinOp:
                t("BinOp(left=");
                e(x->as<BinOp>()->left);
                t(",op=");
                t(operator_name(x->as<BinOp>()->op));
                t(",right=");
                e(x->as<BinOp>()->right);
                t(")");
                break;
            case ExprKind::UnaryOp:
                t("UnaryOp(op=");
                t(operator_name(x->as<UnaryOp>()->op));
                t(",operand=");
                e(x->as<UnaryOp>()->operand);
                t(")");
                break;
            case ExprKind::Lambda:
                t("Lambda(args=");
                node(Item::Arguments_, x->as<Lambda>()->args);
                t(",body=");
                e(x->as<Lambda>()->body);
                t(")");
                break;
            case ExprKind::IfExp:
                t("IfExp(test=");
                e(x->as<IfExp>()->test);
                t(",body=");
                e(x->as<IfExp>()->body);
                t(",orelse=");
                e(x->as<IfExp>()->orelse);
                t(")");
                break;
            // Keys and values are parallel lists. Python's ast marks a **mapping entry by a
            // missing key, and a null key prints as null, so later keys still line up with their
            // values.
            case ExprKind::Dict:
                t("Dict(keys=");
                exprs(x->as<Dict>()->keys);
                t(",values=");
                exprs(x->as<Dict>()->values);
                t(")");
                break;
            case ExprKind::Set: t("Set(elts="); exprs(x->as<Set>()->elts); t(")"); break;
            case ExprKind::ListComp:
                t("ListComp(elt=");
                e(x->as<ListComp>()->elt);
                t(",generators=");
                comp(x->as<ListComp>()->generators);
                t(")");
                break;
            case ExprKind::SetComp:
                t("SetComp(elt=");
                e(x->as<SetComp>()->elt);
                t(",generators=");
                comp(x->as<SetComp>()->generators);
                t(")");
                break;
            case ExprKind::DictComp:
                t("DictComp(key=");
                e(x->as<DictComp>()->key);
                t(",value=");
                e(x->as<DictComp>()->value);
                t(",generators=");
                comp(x->as<DictComp>()->generators);
                t(")");
                break;
            case ExprKind::GeneratorExp:
                t("GeneratorExp(elt=");
                e(x->as<GeneratorExp>()->elt);
                t(",generators=");
                comp(x->as<GeneratorExp>()->generators);
                t(")");
                break;
            case ExprKind::Await: t("Await(value="); e(x->as<Await>()->value); t(")"); break;
            case ExprKind::Yield: t("Yield(value="); e(x->as<Yield>()->value); t(")"); break;
            case ExprKind::YieldFrom: t("YieldFrom(value="); e(x->as<YieldFrom>()->value); t(")"); break;
            case ExprKind::Compare: {
                auto* c = x->as<Compare>();
                t("Compare(left=");
                e(c->left);
                t(",ops=[");
                // Written out by hand because operators are plain values, not nodes that list
                // could queue. For a < b < c there are two operators and two comparators, with a
                // as left.
                for (std::uint32_t i = 0; i < c->ops.size; ++i) {
                    if (i) t(",");
                    t(operator_name(c->ops[i]));
                }
                t("],comparators=");
                exprs(c->comparators);
                t(")");
                break;
            }
            case ExprKind::Call:
                t("Call(func=");
                e(x->as<Call>()->func);
                t(",args=");
                exprs(x->as<Call>()->args);
                t(",keywords=");
                list(Item::Keyword_, x->as<Call>()->keywords);
                t(")");
                break;
            case ExprKind::FormattedValue:
                t("FormattedValue(value=");
                e(x->as<FormattedValue>()->value);
                t(",conversion=");
                // May be negative: Python's ast uses -1 for no conversion, which num and emit
                // carry through as -1.
                num(x->as<FormattedValue>()->conversion);
                t(",format_spec=");
                e(x->as<FormattedValue>()->format_spec);
                t(")");
                break;
            case ExprKind::JoinedStr: t("JoinedStr(values="); exprs(x->as<JoinedStr>()->values); t(")"); break;
            case ExprKind::Constant: {
                // Queues the same node again under another tag, so emit can format the value
                // straight into out_. A quoted string built here would have no owner to keep it
                // alive until printing.
                seq_.push_back({Item::Constant_, 0, 0, x, {}});
                break;
            }
            case ExprKind::Attribute:
                t("Attribute(value=");
                e(x->as<Attribute>()->value);
                t(",attr=");
                id(x->as<Attribute>()->attr);
                t(",ctx=");
                t(operator_name(x->as<Attribute>()->ctx));
                t(")");
                break;
            case ExprKind::Subscript:
                t("Subscript(value=");
                e(x->as<Subscript>()->value);
                t(",slice=");
                e(x->as<Subscript>()->slice);
                t(",ctx=");
                t(operator_name(x->as<Subscript>()->ctx));
                t(")");
                break;
            case ExprKind::Starred:
                t("Starred(value=");
                e(x->as<Starred>()->value);
                t(",ctx=");
                t(operator_name(x->as<Starred>()->ctx));
                t(")");
                break;
            case ExprKind::Name:
                t("Name(id=");
                id(x->as<Name>()->id);
                t(",ctx=");
                t(operator_name(x->as<Name>()->ctx));
                t(")");
                break;
            case ExprKind::List:
                t("List(elts=");
                exprs(x->as<List>()->elts);
                t(",ctx=");
                t(operator_name(x->as<List>()->ctx));
                t(")");
                break;
            case ExprKind::Tuple:
                t("Tuple(elts=");
                exprs(x->as<Tuple>()->elts);
                t(",ctx=");
                t(operator_name(x->as<Tuple>()->ctx));
                t(")");
                break;
            case ExprKind::Slice:
                t("Slice(lower=");
                e(x->as<Slice>()->lower);
                t(",upper=");
                e(x->as<Slice>()->upper);
                t(",step=");
                e(x->as<Slice>()->step);
                t(")");
                break;
        }
    }

    // Patterns are inline like expressions, and may hold both: a mapping has expression keys next
    // to its sub-patterns.
    void expand_pattern(const Pattern* p) {
        switch (p->kind) {
            case PatternKind::MatchValue: t("MatchValue(value="); e(p->as<MatchValue>()->value); t(")"); break;
            case PatternKind::MatchSingleton: {
                // The null node is what tells emit to print MatchSingleton instead of Constant;
                // the kind rides in the integer field.
                seq_.push_back({Item::Constant_, static_cast<std::uint32_t>(p->as<MatchSingleton>()->value), 0, nullptr, {}});
                break;
            }
            case PatternKind::MatchSequence:
                t("MatchSequence(patterns=");
                list(Item::Pattern_, p->as<MatchSequence>()->patterns);
                t(")");
                break;
            case PatternKind::MatchMapping: {
                auto* m = p->as<MatchMapping>();
                t("MatchMapping(keys=");
                exprs(m->keys);
                t(",patterns=");
                list(Item::Pattern_, m->patterns);
                t(",rest=");
                id(m->rest);
                t(")");
                break;
            }
            // Keyword patterns are split into two parallel lists. Point(x=0) gives kwd_attrs=[x]
            // and one entry in kwd_patterns, matched by position.
            case PatternKind::MatchClass: {
                auto* c = p->as<MatchClass>();
                t("MatchClass(cls=");
                e(c->cls);
                t(",patterns=");
                list(Item::Pattern_, c->patterns);
                t(",kwd_attrs=");
                idents(c->kwd_attrs);
                t(",kwd_patterns=");
                list(Item::Pattern_, c->kwd_patterns);
                t(")");
                break;
            }
            case PatternKind::MatchStar: t("MatchStar(name="); id(p->as<MatchStar>()->name); t(")"); break;
            // The wildcard _ has neither part in Python's ast; with a null pattern and an empty
            // name this prints MatchAs(pattern=null,name=null).
            case PatternKind::MatchAs:
                t("MatchAs(pattern=");
                pat(p->as<MatchAs>()->pattern);
                t(",name=");
                id(p->as<MatchAs>()->name);
                t(")");
                break;
            case PatternKind::MatchOr:
                t("MatchOr(patterns=");
                list(Item::Pattern_, p->as<MatchOr>()->patterns);
                t(")");
                break;
        }
    }

    // Borrowed from the caller, who must keep it alive as long as the Dumper. Text is only ever
    // appended.
    std::string& out_;
    // Work still to print, with the next item at the back.
    std::vector<Item> stack_;
    // Pieces of the node being expanded, in print order; empty between expansions.
    std::vector<Item> seq_;
};

}  // namespace

// Appends to out without clearing it. Statements start at depth 1, so they are indented 2 spaces
// under the Module line. Each begins with its own newline, hence the single one at the end; an
// empty module gives just Module and a newline.
void dump_module(const Module& module, std::string& out) {
    out += "Module";
    Dumper dumper(out);
    for (const Stmt* s : module.body) dumper.run({Item::Stmt_, 1, 0, s, {}});
    out += '\n';
}

// Appends one expression on the current line, with no newline before or after, so the caller can
// embed it in other text.
void dump_expression(const Expr& expr, std::string& out) {
    Dumper dumper(out);
    dumper.run({Item::Expr_, 0, 0, &expr, {}});
}

}  // namespace vestigo::py

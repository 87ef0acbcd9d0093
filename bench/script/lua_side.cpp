// The reference side: each case as a Lua 5.4 function, with the native routine as a C function
// and the native object as a userdata whose __index answers its property, the usual way of
// reaching native code from Lua.
#include <cstring>
#include <lua.hpp>
#include <stdexcept>
#include <string>

#include "script_bench.h"

namespace koralind::bench::script {
namespace {

// Running this text only defines global functions, whose names CaseFunction must repeat. Lua's
// integers have 64 bits, so i * i in the sieve cannot overflow for i below a million.
constexpr const char* kLuaCases = R"lua(
function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function case_fib() return fib(27) end

function case_loop()
  local s = 0
  for i = 1, 10000000 do s = s + (i & 255) end
  return s
end

function case_sieve()
  local n = 1000000
  local composite = {}
  for i = 1, n - 1 do composite[i] = false end
  local count = 0
  for i = 2, n - 1 do
    if not composite[i] then
      count = count + 1
      for j = i * i, n - 1, i do composite[j] = true end
    end
  end
  return count
end

function case_string()
  local pieces = {}
  for i = 1, 100000 do pieces[i] = tostring(i) end
  return #table.concat(pieces)
end

function case_native_calls()
  local s = 0
  for i = 1, 1000000 do s = BenchNext(s) end
  return s
end

function case_property_reads()
  local s = 0
  for i = 1, 100000 do s = s + BenchObject.Value end
  return s
end
)lua";

int BenchNext(lua_State* lua) {
    // An argument that is not an integer raises a Lua error here, which the lua_pcall in Run
    // catches.
    lua_pushinteger(lua, luaL_checkinteger(lua, 1) + kBenchNextStep);
    return 1;
}

// Lua calls __index with the object at position 1 and the key at position 2. Any key but "Value"
// reads as nil, as a missing table field would.
int BenchObjectIndex(lua_State* lua) {
    if (std::strcmp(luaL_checkstring(lua, 2), "Value") == 0) {
        lua_pushinteger(lua, kBenchObjectValue);
    } else {
        lua_pushnil(lua);
    }
    return 1;
}

const char* CaseFunction(ScriptBenchCase benchCase) {
    switch (benchCase) {
        case ScriptBenchCase::Fib:
            return "case_fib";
        case ScriptBenchCase::IntegerLoop:
            return "case_loop";
        case ScriptBenchCase::Sieve:
            return "case_sieve";
        case ScriptBenchCase::StringBuild:
            return "case_string";
        case ScriptBenchCase::NativeCalls:
            return "case_native_calls";
        case ScriptBenchCase::PropertyReads:
            return "case_property_reads";
    }
    return "";
}

class LuaSide final : public ScriptBenchSide {
public:
    LuaSide() : lua_(luaL_newstate()) {
        if (lua_ == nullptr) throw std::runtime_error("Lua state not created");
        luaL_openlibs(lua_);
        lua_register(lua_, "BenchNext", BenchNext);
        // The userdata's single byte is never read; it exists to carry the metatable. In the calls
        // below, setfield pops the function, setmetatable the table and setglobal the userdata, so
        // the stack ends as it began.
        lua_newuserdatauv(lua_, 1, 0);
        lua_newtable(lua_);
        lua_pushcfunction(lua_, BenchObjectIndex);
        lua_setfield(lua_, -2, "__index");
        lua_setmetatable(lua_, -2);
        lua_setglobal(lua_, "BenchObject");
        if (luaL_dostring(lua_, kLuaCases) != LUA_OK) Fail();
    }
    ~LuaSide() override { lua_close(lua_); }
    // The destructor closes the state, so a copy would close it a second time.
    LuaSide(const LuaSide&) = delete;
    LuaSide& operator=(const LuaSide&) = delete;

    void Prepare(ScriptBenchCase) override {}

    std::int64_t Run(ScriptBenchCase benchCase) override {
        lua_getglobal(lua_, CaseFunction(benchCase));
        // Exactly one value is left on the stack either way, the result or the error message. Run
        // or Fail pops it, so repeated runs do not grow the stack.
        if (lua_pcall(lua_, 0, 1, 0) != LUA_OK) Fail();
        std::int64_t checksum = lua_tointeger(lua_, -1);
        lua_pop(lua_, 1);
        return checksum;
    }

private:
    [[noreturn]] void Fail() {
        // The text is copied before the pop, because Lua may free the string once it is off the
        // stack.
        std::string message = lua_tostring(lua_, -1);
        lua_pop(lua_, 1);
        throw std::runtime_error(message);
    }

    lua_State* lua_;
};

}  // namespace

// Registered under kReferenceLanguage itself, since the table finds the times it divides by
// through that name.
KORALIND_SCRIPT_BENCH_SIDE(std::string(kReferenceLanguage), 0, LuaSide);

}  // namespace koralind::bench::script

/*
 * Tests the registry store through Key, often from several processes, because the store is a set
 * of files that processes share. The fixture's TemporaryRegistry lasts for one test, and forked
 * children inherit its setup. A child reports through its exit status, as a GoogleTest failure
 * recorded there would not reach the parent.
 */
#include <ZNTPlatform/Registry.h>

#include "TemporaryRegistry.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using Registry::Key;
using Registry::Root;

// Runs body in a child process; the child's exit status is body's answer.
int InChild(int (*body)())
{
    // The child leaves with _exit so that it doesn't run the exit handlers it copied from the
    // parent. Only eight bits of the status come back, so body must answer 0 to 255; -1 means that
    // the child did not exit normally.
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistryStore : public testing::Test
{
protected:
    TemporaryRegistry m_registry;
};

TEST_F(RegistryStore, AValueWrittenInOneProcessIsReadInAnother)
{
    // Each step has its own code, so a failing status names the step.
    const int written = InChild([] {
        Key key;
        if (FAILED(Key::Create(Root::CurrentUser, u"Software\\TOVU\\Settings", &key)))
            return 1;
        if (FAILED(key.SetDword(u"FontFallback", 0)) || FAILED(key.SetString(u"", u"line one\nsays \"hi\" \\ ok")))
            return 2;
        Key machine;
        if (FAILED(Key::Create(Root::LocalMachine, u"Software\\TOVU\\Corvane", &machine)))
            return 3;
        return FAILED(machine.SetString(u"ColorProfiles", u"/usr/share/color/icc/")) ? 4 : 0;
    });
    ASSERT_EQ(written, 0);

    Key key;
    // Key and value names are found whatever their case, though the child wrote them differently.
    ASSERT_EQ(Key::Open(Root::CurrentUser, u"software\\tovu\\SETTINGS", &key), S_OK);
    Registry::Value value;
    ASSERT_EQ(key.QueryValue(u"fontfallback", &value), S_OK);
    EXPECT_EQ(value.type, Registry::REG_DWORD);
    EXPECT_EQ(value.number, 0u);
    // Line break, quotes and backslash are characters that the text format of the store has to
    // escape; they must come back unchanged.
    ASSERT_EQ(key.QueryValue(u"", &value), S_OK);
    EXPECT_EQ(value.type, Registry::REG_SZ);
    EXPECT_EQ(value.text, u"line one\nsays \"hi\" \\ ok");

    // The machine store is a file of its own.
    EXPECT_EQ(Key::Open(Root::LocalMachine, u"Software\\TOVU\\Settings", &key), Registry::E_KEY_NOT_FOUND);
    ASSERT_EQ(Key::Open(Root::LocalMachine, u"Software\\TOVU\\Corvane", &key), S_OK);
    ASSERT_EQ(key.QueryValue(u"ColorProfiles", &value), S_OK);
    EXPECT_EQ(value.text, u"/usr/share/color/icc/");

    // And the parent's change is seen by a new child.
    ASSERT_EQ(Key::Open(Root::CurrentUser, u"Software\\TOVU\\Settings", &key), S_OK);
    ASSERT_EQ(key.SetDword(u"FontFallback", 7), S_OK);
    // The status carries the value itself, so 7 is the expected answer and not an error.
    EXPECT_EQ(InChild([] {
        Key key;
        Registry::Value value;
        if (FAILED(Key::Open(Root::CurrentUser, u"Software\\TOVU\\Settings", &key))
            || FAILED(key.QueryValue(u"FontFallback", &value)))
            return 1;
        return static_cast<int>(value.number);
    }),
        7);
}

// All the children write to one key at the same time, each under its own name, WriterA to WriterH.
// A process that saved an old copy of the store would wipe out the values of others.
TEST_F(RegistryStore, WritersInManyProcessesLoseNothing)
{
    constexpr int kWriters = 8;
    pid_t children[kWriters];
    for (int i = 0; i < kWriters; ++i) {
        children[i] = fork();
        if (children[i] == 0) {
            Key key;
            const std::u16string name = u"Writer" + std::u16string(1, static_cast<char16_t>(u'A' + i));
            for (int round = 0; round < 10; ++round)
                if (FAILED(Key::Create(Root::CurrentUser, u"Software\\Race", &key))
                    || FAILED(key.SetDword(name, static_cast<DWORD>(round))))
                    _exit(1);
            // Keeps the child from going on with the loop and forking children of its own.
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key key;
    ASSERT_EQ(Key::Open(Root::CurrentUser, u"Software\\Race", &key), S_OK);
    for (int i = 0; i < kWriters; ++i) {
        Registry::Value value;
        EXPECT_EQ(key.QueryValue(u"Writer" + std::u16string(1, static_cast<char16_t>(u'A' + i)), &value), S_OK);
        // Rounds run from 0 to 9, so the last write of each child must have survived.
        EXPECT_EQ(value.number, 9u);
    }
}

TEST_F(RegistryStore, ClassesRootLivesInTheUserStoreUnderSoftwareClasses)
{
    Key key;
    ASSERT_EQ(Key::Create(Root::ClassesRoot, u"CLSID\\{X}\\ProgID", &key), S_OK);
    ASSERT_EQ(key.SetString(u"", u"tovuVantrel.ZNTPath.1"), S_OK);
    // The same key is reached by its full path in the user store.
    ASSERT_EQ(Key::Open(Root::CurrentUser, u"Software\\Classes\\CLSID\\{X}\\ProgID", &key), S_OK);
    Registry::Value value;
    ASSERT_EQ(key.QueryValue(u"", &value), S_OK);
    EXPECT_EQ(value.text, u"tovuVantrel.ZNTPath.1");
}

TEST_F(RegistryStore, DeletesKeysAndEnumeratesSubkeysInOrder)
{
    Key root;
    ASSERT_EQ(Key::Create(Root::ClassesRoot, u"tovuVantrel.ZNTPath", &root), S_OK);
    Key sub;
    ASSERT_EQ(root.CreateSubKey(u"CLSID", &sub), S_OK);
    // Creates CurVer on the way to Deeper, which gives it the subkey that later blocks its
    // deletion.
    ASSERT_EQ(root.CreateSubKey(u"CurVer\\Deeper", &sub), S_OK);

    std::u16string name;
    ASSERT_EQ(root.EnumSubKey(0, &name), S_OK);
    EXPECT_EQ(name, u"CLSID");
    ASSERT_EQ(root.EnumSubKey(1, &name), S_OK);
    EXPECT_EQ(name, u"CurVer");
    EXPECT_EQ(root.EnumSubKey(2, &name), Registry::E_NO_MORE_ITEMS);

    // DeleteSubKey takes only a key without subkeys, while DeleteTree removes everything below as
    // well.
    EXPECT_EQ(root.DeleteSubKey(u"curver"), Registry::E_KEY_HAS_SUBKEYS);
    EXPECT_EQ(root.DeleteSubKey(u"clsid"), S_OK);
    EXPECT_EQ(root.DeleteSubKey(u"clsid"), Registry::E_KEY_NOT_FOUND);

    Key classes;
    // An empty path opens the root itself.
    ASSERT_EQ(Key::Open(Root::ClassesRoot, u"", &classes), S_OK);
    EXPECT_EQ(classes.DeleteTree(u"TOVUVANTREL.ZNTPATH"), S_OK);
    EXPECT_EQ(Key::Open(Root::ClassesRoot, u"tovuVantrel.ZNTPath\\CurVer\\Deeper", &sub), Registry::E_KEY_NOT_FOUND);
    EXPECT_EQ(classes.DeleteTree(u"tovuVantrel.ZNTPath"), Registry::E_KEY_NOT_FOUND);
}

TEST_F(RegistryStore, ADamagedOrMissingStoreReadsAsEmptyAndIsNotWrittenByReading)
{
    Key key;
    EXPECT_EQ(Key::Open(Root::CurrentUser, u"Software\\TOVU\\Settings", &key), Registry::E_KEY_NOT_FOUND);
    EXPECT_FALSE(std::ifstream(Registry::StorePath(Root::CurrentUser)).good());

    // One bad line makes the whole store read as empty, so even the well-formed [Software] line of
    // the last sample gives no key.
    for (const char* damage : {"[Software\\TOVU\\Settings]\n\"FontFallback\"=dword:1\n", "\"orphan\"=\"value\"\n",
             "[unterminated\n", "[Software]\n\"bad=\"x\"\n"}) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // Open reads it. Each round replaces the one before.
        std::ofstream(Registry::StorePath(Root::CurrentUser)) << damage;
        EXPECT_EQ(Key::Open(Root::CurrentUser, u"Software", &key), Registry::E_KEY_NOT_FOUND) << damage;
    }
    // A write starts a fresh store and keeps the damaged one beside it.
    ASSERT_EQ(Key::Create(Root::CurrentUser, u"Software\\TOVU", &key), S_OK);
    ASSERT_EQ(key.SetDword(u"Value", 1), S_OK);
    EXPECT_EQ(Key::Open(Root::CurrentUser, u"Software", &key), S_OK);
    std::ifstream kept(Registry::StorePath(Root::CurrentUser) + ".damaged");
    std::string line;
    ASSERT_TRUE(std::getline(kept, line));
    // This is the first line of the last sample, the one in place when the write came.
    EXPECT_EQ(line, "[Software]");
}

} // namespace

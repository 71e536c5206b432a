// getComponent / getComponents by type: a component is found by its own type, by any
// base class and by an interface it implements, never by an unrelated type; the answers
// are remembered per type, so they must stay right across many types, objects and
// threads.
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "tests/host/TestWorld.h"

namespace coretest {
namespace {

struct Tagged {
    virtual ~Tagged() = default;
    virtual int tag() const = 0;
};
class Base : public Component {};
class Mid : public Base, public Tagged {
public:
    int tag() const override { return 7; }
};
class Leaf final : public Mid {};
class Other final : public Component {};
class Loner : public Component {};

// Many unrelated types, so that remembered answers of one type are not taken for
// another's.
template <int N> class Many final : public Component {};
template <int... N> void addMany(SceneObject* o, std::integer_sequence<int, N...>) {
    (o->addComponent<Many<N>>(), ...);
}
template <int... N> int countMany(const SceneObject* o, std::integer_sequence<int, N...>) {
    return ((o->getComponent<Many<N>>() != nullptr ? 1 : 0) + ...);
}

struct Lookups {
    bool base, mid, leaf, tagged, other, loner;
    static Lookups of(const SceneObject* o) {
        return {o->getComponent<Base>() != nullptr,  o->getComponent<Mid>() != nullptr,
                o->getComponent<Leaf>() != nullptr,  o->getComponent<Tagged>() != nullptr,
                o->getComponent<Other>() != nullptr, o->getComponent<Loner>() != nullptr};
    }
    bool operator==(const Lookups&) const = default;
};

TEST(ComponentLookup, ByOwnTypeBasesAndInterfacesOnly) {
    TestWorld w;
    SceneObject* onlyOther = w.object("OnlyOther");
    onlyOther->addComponent<Other>();
    SceneObject* leaf = w.object("Leaf");
    leaf->addComponent<Other>();
    leaf->addComponent<Leaf>();
    SceneObject* mid = w.object("Mid");
    mid->addComponent<Mid>();
    SceneObject* base = w.object("Base");
    base->addComponent<Base>();
    SceneObject* bare = w.object("Bare");
    w.start();

    struct Case {
        const SceneObject* object;
        Lookups expected;
    } cases[] = {
        {onlyOther, {false, false, false, false, true, false}},
        {leaf, {true, true, true, true, true, false}},
        {mid, {true, true, false, true, false, false}},
        {base, {true, false, false, false, false, false}},
        {bare, {false, false, false, false, false, false}},
    };
    // Twice: the second round answers from what the first remembered.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) EXPECT_EQ(Lookups::of(c.object), c.expected) << c.object->name() << " round " << round;

    // The pointer handed back is the component itself, through the right base.
    EXPECT_EQ(leaf->getComponent<Base>(), static_cast<Base*>(leaf->getComponent<Leaf>()));
    ASSERT_NE(leaf->getComponent<Tagged>(), nullptr);
    EXPECT_EQ(leaf->getComponent<Tagged>()->tag(), 7);
}

TEST(ComponentLookup, AllOfATypeInOrder) {
    TestWorld w;
    SceneObject* o = w.object("Mixed");
    auto* b = o->addComponent<Base>();
    o->addComponent<Other>();
    auto* m = o->addComponent<Mid>();
    auto* l = o->addComponent<Leaf>();
    w.start();
    EXPECT_EQ(o->getComponents<Base>(), (std::vector<Base*>{b, m, l}));
    EXPECT_EQ(o->getComponents<Mid>(), (std::vector<Mid*>{m, l}));
    EXPECT_EQ(o->getComponents<Tagged>(), (std::vector<Tagged*>{m, l}));
    EXPECT_TRUE(o->getComponents<Loner>().empty());
}

TEST(ComponentLookup, ManyTypesAndOtherThreadsGetTheSameAnswers) {
    TestWorld w;
    constexpr auto kMany = std::make_integer_sequence<int, 150>{};
    SceneObject* crowd = w.object("Crowd");
    addMany(crowd, kMany);
    crowd->addComponent<Leaf>();
    SceneObject* lone = w.object("Lone");
    lone->addComponent<Many<3>>();
    w.start();
    EXPECT_EQ(countMany(crowd, kMany), 150);
    EXPECT_EQ(countMany(lone, kMany), 1);
    EXPECT_NE(crowd->getComponent<Base>(), nullptr);
    EXPECT_EQ(lone->getComponent<Base>(), nullptr);

    int crowdOnThread = 0, loneOnThread = 0;
    bool baseOnThread = false, baseOfLoneOnThread = true;
    std::thread t([&] {
        crowdOnThread = countMany(crowd, kMany);
        loneOnThread = countMany(lone, kMany);
        baseOnThread = crowd->getComponent<Base>() != nullptr;
        baseOfLoneOnThread = lone->getComponent<Base>() != nullptr;
    });
    t.join();
    EXPECT_EQ(crowdOnThread, 150);
    EXPECT_EQ(loneOnThread, 1);
    EXPECT_TRUE(baseOnThread);
    EXPECT_FALSE(baseOfLoneOnThread);
}

} // namespace
} // namespace coretest

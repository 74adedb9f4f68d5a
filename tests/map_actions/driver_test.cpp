// Activation, triggering, scheduling and reports: the driver's passes every 32 ticks.
#include "map_action_fixture.h"

using namespace map_action_test;

namespace {

using driver = map_actions_fixture;

TEST_F(driver, AnInhibitedActionOfConditionZeroIsStillDeactivated)
{
    const int16 blocker = action("acli"), gate = action("acli", _map_action_initially_active, _deactivate_on_trigger);
    const int16 note = action("acli");
    // Setting the flag by hand makes the blocker count as done without a run, so the gate's inhi
    // list holds it back. The pass must still end the gate and activate its acin list.
    get_map_action(blocker)->flags |= _map_action_succeeded;
    list(gate, "inhi", {blocker});
    list(gate, "acin", {note});
    run_until(0);
    EXPECT_FALSE(active(gate));
    EXPECT_TRUE(active(note));
}

TEST_F(driver, MissingPrerequisitesActivateTheirListAtEveryDuePass)
{
    const int16 gone = action("acli"), waiting = action("tuni", _map_action_initially_active, _deactivate_never);
    const int16 fallback = action("acli", 0, _deactivate_on_trigger);
    list(waiting, "prer", {gone});
    list(waiting, "acmp", {fallback});
    // Deleted only after the list was filled, so prer still names an action that no longer exists.
    // That counts as a missing prerequisite, not as one that is met.
    delete_map_action(gone);
    run_until(0);
    EXPECT_TRUE(active(waiting));
    EXPECT_FALSE(get_map_action(waiting)->flags & _map_action_succeeded);
    // The fallback ran in the same pass (higher index) and ended; the next pass activates it again.
    EXPECT_FALSE(active(fallback));
    run_until(32);
    EXPECT_FALSE(active(fallback));
    EXPECT_TRUE(get_map_action(fallback)->flags & _map_action_has_been_activated);
}

TEST_F(driver, ATriggerChainStopsAtTheFifthActionAndNeverReentersAnAction)
{
    int16 chain[5];
    for (int16 &c : chain)
        c = action("tuni");
    for (int i = 0; i < 4; ++i)
        list(chain[i], "trsi", {chain[i + 1]});
    EXPECT_EQ(trigger_map_action(chain[0]), _action_executed | _action_success);
    // A tuni action that has run leaves a #glo record, so the record serves as proof of the run:
    // present in the first four, absent in the fifth, whose trigger was refused.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(find_action_parameter(nullptr, chain[i], _search_own_only | _search_include_empty, four_cc("#glo"),
                                          _parameter_string)) << i;
    EXPECT_FALSE(find_action_parameter(nullptr, chain[4], _search_own_only | _search_include_empty, four_cc("#glo"),
                                       _parameter_string));
    // A triggers B and B triggers A: the inner trigger of A is refused.
    const int16 a = action("acli"), b = action("acli");
    list(a, "trsi", {b});
    list(b, "trsi", {a});
    EXPECT_EQ(trigger_map_action(a), _action_executed);
    // The depth must unwind fully even after a refused trigger; a count left over would shorten
    // the chains that later triggers may run.
    EXPECT_EQ(get_map_action_globals()->trigger_depth, 0);
}

TEST_F(driver, DelaysScheduleTheFirstPassAtOrAfterTheirTime)
{
    const int16 later = action("tuni", _map_action_initially_active, _deactivate_on_execution);
    get_map_action(later)->delay = 300;
    const int16 soon = action("tuni", _map_action_initially_active | _map_action_no_delay_on_activation, _deactivate_never);
    get_map_action(soon)->delay = 300;
    const int16 note = action("acli"), note2 = action("acli");
    list(later, "acos", {note});
    run_until(0);
    EXPECT_EQ(get_map_action(later)->next_time, 300);
    EXPECT_EQ(get_map_action(soon)->next_time, 300);
    // Passes fall on multiples of 32, so a time of 300 is missed by the pass at 288 and met by the
    // one at 320. Tick 319 is the last at which nothing may have happened.
    run_until(319);
    EXPECT_FALSE(active(note));
    EXPECT_TRUE(active(later));
    run_until(320);
    EXPECT_TRUE(active(note));
    EXPECT_FALSE(active(later));
    // The next time counts from the pass that ran the action, 320 + 300 = 620, and so falls to the
    // pass at 640. Counted from the due time it would be 600, met already at 608, and the check at
    // 639 would fail.
    EXPECT_EQ(get_map_action(soon)->next_time, 620);
    // Linked only after the run at 320, so note2 can be activated by the following run alone.
    list(soon, "acos", {note2});
    run_until(639);
    EXPECT_FALSE(active(note2));
    run_until(640);
    EXPECT_TRUE(active(note2));
}

TEST_F(driver, ActivationListsThatLoopEndAndEachActionIsActivatedOnce)
{
    const int16 a = action("acli"), b = action("acli");
    list(a, "acoa", {b});
    list(b, "acoa", {a});
    // Called directly, with no pass. Each list leads back to the action that started it, so the
    // calls return only if an action already dealt with is not followed again.
    activate_map_action(a);
    EXPECT_TRUE(active(a));
    EXPECT_TRUE(active(b));
    list(a, "deod", {b});
    list(b, "deod", {a});
    deactivate_map_action(a);
    EXPECT_FALSE(active(a));
    EXPECT_FALSE(active(b));
    // Only once: never activated again.
    const int16 once = action("acli", _map_action_only_once);
    activate_map_action(once);
    deactivate_map_action(once);
    activate_map_action(once);
    EXPECT_FALSE(active(once));
}

TEST_F(driver, ReportsAndResultsDecideWhetherAnActionEnds)
{
    // A success report to an action of condition 2 deactivates it between passes.
    const int16 waiting = action("acli", _map_action_active, _deactivate_on_successful_execution);
    // No pass is run here: the report itself ends the action and marks it as succeeded.
    map_action_succeeded(waiting);
    EXPECT_FALSE(active(waiting));
    EXPECT_TRUE(get_map_action(waiting)->flags & _map_action_succeeded);
    // A code with no row fails every time it is due: its failure list is activated,
    // and it ends only as its deactivation condition says.
    const int16 unknown = action("zzzz", _map_action_initially_active, _deactivate_never);
    const int16 on_failure = action("acli");
    list(unknown, "acof", {on_failure});
    const int16 unknown_once = action("zzzz", _map_action_initially_active, _deactivate_on_failed_execution);
    // This covers the passes at 0 and 32. The first failure ends unknown_once, while unknown fails
    // and stays active.
    run_until(32);
    EXPECT_TRUE(active(on_failure));
    EXPECT_TRUE(active(unknown));
    EXPECT_FALSE(active(unknown_once));
    EXPECT_EQ(trigger_map_action(unknown), _action_executed);
    // NONE names no action; both reports need only return without touching one.
    map_action_error(NONE);
    map_action_succeeded(NONE);
}

TEST_F(driver, ADemoGameRunsNoProcedureButActivatesTheInitialActions)
{
    get_game_data()->game_type = _game_type_demo;
    const int16 a = action("tuni", _map_action_initially_active, _deactivate_on_execution);
    run_until(64);
    // Had its procedure run, the action would have ended on execution and left a #glo record; it
    // is still active and has none.
    EXPECT_TRUE(active(a));
    EXPECT_FALSE(find_action_parameter(nullptr, a, _search_include_empty, four_cc("#glo"), NONE));
}

TEST_F(driver, TheTableHasEveryCodeOnceAndEditorViewsHoldTheirRanges)
{
    const action_proc_entry *table = get_action_proc_table();
    for (int16 i = 0; i < number_of_action_procs; ++i)
        for (int16 j = int16(i + 1); j < number_of_action_procs; ++j)
            EXPECT_NE(table[i].code, table[j].code);
    // Codes are unique, but two of them may share a procedure, so a lookup by either gives the
    // same result.
    EXPECT_EQ(find_action_proc(four_cc("plsc")), find_action_proc(four_cc("plmo")));
    EXPECT_EQ(find_action_proc(four_cc("xxxx")), nullptr);
    const int16 a = new_map_action(NONE);
    EXPECT_STREQ(get_map_action_name(a), "new action");
    map_action_editor_view view = {};
    // The view is filled from the action first, so the fields not edited below are written back
    // with their own values.
    get_map_action_editor_fields(a, &view);
    view.deactivation_condition = 7;
    std::snprintf(view.type, sizeof view.type, "TUNI");
    std::snprintf(view.delay, sizeof view.delay, "1.5");
    std::snprintf(view.delay_plus_random, sizeof view.delay_plus_random, "2.0");
    view.initially_active = 1;
    set_map_action_editor_fields(a, &view);
    const map_action *m = get_map_action(a);
    EXPECT_EQ(m->deactivation_condition, 4);
    // Editor delays are in seconds at 30 ticks each: 1.5 gives 45. The second field is the longest
    // delay, 2.0 or 60 ticks, of which only the 15 beyond the fixed delay are stored as random.
    EXPECT_EQ(m->delay, 45);
    EXPECT_EQ(m->random_delay, 15);
    EXPECT_EQ(m->type, four_cc("tuni"));
    EXPECT_TRUE(m->flags & _map_action_initially_active);
    // The listing takes a plain function and a data pointer, so the lambda captures nothing and
    // reaches the vector through data.
    std::vector<std::string> lines;
    list_map_actions([](void *data, const char *line) { static_cast<std::vector<std::string> *>(data)->push_back(line); },
                     &lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\xA5TUNI.new action");
}

} // namespace

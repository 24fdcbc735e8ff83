// What a writer waits for on PostgreSQL: a second session holds one lock as a writer would
// (an accrual's account set, a booking's contract, an editor's reservation, the numbering's
// counter, a whole-schema writer), and each call either goes through beside it or waits until
// it is released. SQLite writes hold the whole file, so there is nothing to tell apart there.
#include "server/write_locks.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/rowset.h"
#include "server/tests/parallel_fixture.h"

namespace kx::server::testing {
namespace {

class WriteLocksTest : public ParallelTest {
 protected:
  // Runs the call on `server` while `holder` holds what `hold` locked; true when the call had
  // to wait for the holder, false when it was answered while the holder still held. Either
  // way the holder then commits and the call must be answered done.
  bool Waits(Server& server, const std::function<void(Db&)>& hold, const std::string& method,
             const std::string& doc) {
    // The holder needs a session of its own, because locks conflict only between sessions. EXPECT
    // is used with an explicit return, since the ASSERT macros cannot leave a function that
    // returns a value.
    auto holder = OpenDb();
    EXPECT_NE(holder, nullptr);
    if (!holder) return false;
    // The backend id tells WaitingFor which session the call has to be blocked by, so a wait on
    // some other session is not taken for a wait on the holder.
    const long long pid = holder->QueryInt("SELECT pg_backend_pid()").value_or(0);
    holder->Begin(true, false);
    hold(*holder);
    // Name locks go out only with the next statement. Without this flush the holder might not own
    // its lock yet when the call starts, and a call that should wait would slip past.
    holder->Flush();
    // The call runs on its own thread because it may block until the commit below, which this
    // thread has to make. Capturing by reference holds because call.get() finishes before the
    // function returns.
    auto call = std::async(std::launch::async, [&] { return server.Call("admin", method, doc); });
    bool waited = false;
    // Bounded only so that a call stuck for another reason fails instead of hanging.
    for (int i = 0; i < 12000; ++i) {
      // Each round gives the call up to 5 ms to finish, so the 12000 rounds allow about a minute.
      // The answer is looked at first, so a call that went through leaves waited false.
      if (call.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) break;
      if ((waited = WaitingFor(*db_, pid) > 0)) break;
    }
    // Read before the commit: afterwards a call that had been blocked could finish too and look as
    // if it had been answered beside the holder.
    const bool answered_while_held =
        call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    EXPECT_TRUE(waited || answered_while_held) << method << " neither waited nor was answered";
    // Has to come before call.get(), since a waiting call returns only once the holder's
    // transaction ends and releases its locks.
    holder->Commit();
    const Answer answer = call.get();
    // A negative status fails the case, so a call that stopped waiting because it broke off with
    // an error does not pass.
    EXPECT_GE(answer.status, 0) << method << ": " << answer.error;
    return waited;
  }
};

TEST_P(WriteLocksTest, EachWriterWaitsOnlyForWhatItChanges) {
  // Waits depends on backend ids and on locks finer than the whole file, so the test leaves before
  // it adds any contract.
  if (!OnPostgres()) GTEST_SKIP() << "SQLite writers hold the whole file";
  // a, a2 and a3 in account set 1001 (rate table), b in 2001 (rate table as well).
  const long long a = AddContract(ContractSpec("WL001").Until("2025-03-31"));
  const long long a2 = AddContract(ContractSpec("WL002").Until("2025-03-31"));
  // The only contract outside account set 1001. It shows that a lock on that set, even an
  // exclusive one, does not hold up writers of another.
  const long long b = AddContract(ContractSpec("WL003").In(2001, 1, 1351).Until("2025-03-31"));
  // Used only for the rename to WL-X, because a2 has been deleted by the time that case runs.
  const long long a3 = AddContract(ContractSpec("WL004").Until("2025-03-31"));
  auto servers = Servers(1);
  Server& server = *servers[0];
  // Both numbers are reserved but not yet saved as contracts. The holder locks r1 itself, while r2
  // is for the new contract saved beside the accrual.
  const long long r1 = Reserve(server), r2 = Reserve(server);

  // Exclusive on the set, as a real accrual takes it, so anything that takes the same set shared
  // has to wait.
  const std::function<void(Db&)> accrual_of_1001 = [](Db& h) { LockAccountSet(h, 1001, true); };
  // Takes account set 1001 shared and then the row of a. Writers of other contracts in the set
  // pass, while an accrual, which wants the set exclusively, waits. A failed ASSERT leaves only
  // this lambda, not the test.
  const std::function<void(Db&)> booking_on_a = [&](Db& h) {
    ASSERT_TRUE(LockSavedContract(h, a));
  };
  const std::function<void(Db&)> rate_on_r1 = [&](Db& h) { ASSERT_TRUE(h.LockReservation(r1)); };
  // Setting the counter to its own value changes nothing but still locks the row until the commit,
  // which is what a second numbering call runs into.
  const std::function<void(Db&)> numbering = [](Db& h) {
    h.Exec("UPDATE key_counters SET l_next = l_next WHERE vc_name = 'repo_contract'");
  };
  // The exclusive form of the schema lock that writers hold shared from their start, so every call
  // tried against it waits, whichever rows it would touch.
  const std::function<void(Db&)> whole_schema = [](Db& h) {
    h.Exec("SELECT pg_advisory_xact_lock(hashtext(current_schema()))");
  };
  // Locks only the name WL-X in account set 1001, with no contract or reservation row, so a wait
  // in these cases can come only from the contract number.
  const std::function<void(Db&)> save_of_wl_x = [](Db& h) { LockContractNumber(h, 1001, "WL-X"); };
  // The contract editor's save of a laid-out contract of 1001, its terms as laid out.
  auto edit = [](long long bh, const std::string& xmbh) {
    return Doc("param", {{"ItemID", std::to_string(bh)},
                         {"ztbh", "1001"},
                         {"sclb", "1"},
                         {"ywlb", "1351"},
                         {"mxkm", "2202.01.01"},
                         {"xmbh", xmbh},
                         {"csjyr", "2025-03-03"},
                         {"ghjyr", "2025-03-31"},
                         {"csje", "1000000.00"},
                         {"fy", "0"},
                         {"yj", "0"},
                         {"zlx", "0"}});
  };
  // The document builders take the contract and account set as arguments and fix most other
  // fields, so paired cases differ mainly in what they lock.
  auto accrue = [](long long ztbh) {
    return Doc("Param",
               {{"ztbh", std::to_string(ztbh)}, {"sdate", "2025-03-03"}, {"edate", "2025-03-07"}});
  };
  auto interest = [](long long bh, long long ztbh, const std::string& day) {
    return Doc("param", {{"l_bh", std::to_string(bh)},
                         {"l_ztbh", std::to_string(ztbh)},
                         {"d_date", day},
                         {"en_lx", "1.00"}});
  };
  auto settlement = [](long long bh, long long ztbh) {
    return Doc("param", {{"l_bh", std::to_string(bh)},
                         {"l_ztbh", std::to_string(ztbh)},
                         {"d_date", "2025-03-10"},
                         {"en_bj", "0"},
                         {"en_lx", "10.00"},
                         {"ywlb", "JX"},
                         {"d_jxrq", "2025-03-09"},
                         {"lywlb", "1351"},
                         {"bfzh", ""}});
  };
  // Each hold refers to one of the function objects above, which therefore have to outlive the
  // table. The documents are built while the table is initialised, before the first Waits, so the
  // Reserve calls among them cannot run into a held lock.
  const struct {
    const char* name;
    const std::function<void(Db&)>& hold;
    std::string method, doc;
    bool waits;
  } cases[] = {
      {"a booking in the accrued account set", accrual_of_1001, "Add_ZQZYHG_HgLS",
       FlowDoc(a, "ZJ", "2025-03-11", "1.00"), true},
      {"a booking in another account set", accrual_of_1001, "Add_ZQZYHG_HgLS",
       FlowDoc(b, "ZJ", "2025-03-11", "1.00", 0, "2001"), false},
      {"an interest record in the accrued account set", accrual_of_1001, "GetZqzyhglx_Insert",
       interest(a, 1001, "2025-03-20"), true},
      {"a rate of a contract of the accrued account set", accrual_of_1001, "GetZqzyhg_hgllAdd",
       RateDoc(a, "2025-03-03", "2.5"), true},
      {"an accrual of the same account set", accrual_of_1001, "VIVIVOD_AccrueInterest",
       accrue(1001), true},
      {"an accrual of another account set", accrual_of_1001, "VIVIVOD_AccrueInterest", accrue(2001),
       false},
      {"an import in another account set", accrual_of_1001, "Imp_Hgjxls_Zqzyhg",
       settlement(b, 2001), false},
      {"an import in the accrued account set", accrual_of_1001, "Imp_Hgjxls_Zqzyhg",
       settlement(a2, 1001), true},
      {"a new contract saved in the accrued account set", accrual_of_1001, "ADD_ZQZYHG_Hgxx",
       NewContractDoc(r2, "WL-R2"), true},
      {"a booking on another contract", booking_on_a, "Add_ZQZYHG_HgLS",
       FlowDoc(a2, "ZJ", "2025-03-12", "1.00"), false},
      {"a booking on the same contract", booking_on_a, "Add_ZQZYHG_HgLS",
       FlowDoc(a, "ZJ", "2025-03-12", "1.00"), true},
      {"a rate of the same contract", booking_on_a, "GetZqzyhg_hgllAdd",
       RateDoc(a, "2025-03-04", "2.5"), true},
      {"the pledged bonds of the same contract", booking_on_a, "Update_Zyq_Vivivod",
       PledgedBondsDoc(a, {{1, "100"}}), true},
      {"the pledged bonds of another contract", booking_on_a, "Update_Zyq_Vivivod",
       PledgedBondsDoc(a2, {{1, "100"}}), false},
      {"a segment of another contract", booking_on_a, "VIVIVOD_FdzlxAdd",
       SegmentDoc(a2, "2025-03-03", "2025-03-07"), false},
      {"an accrual of the contract's account set", booking_on_a, "VIVIVOD_AccrueInterest",
       accrue(1001), true},
      {"the save of the same contract", booking_on_a, "Edit_ZQZYHG_Hgxx", edit(a, "WL001"), true},
      {"the save of another contract", booking_on_a, "Edit_ZQZYHG_Hgxx", edit(a2, "WL002"), false},
      {"the deletion of another contract", booking_on_a, "Del_ZQZYHG_Hgxx",
       Doc("param", {{"ItemID", std::to_string(a2)}}), false},
      {"a rate of another reserved number", rate_on_r1, "GetZqzyhg_hgllAdd",
       RateDoc(Reserve(server), "2026-03-02", "2.5"), false},
      {"a rate of the same reserved number", rate_on_r1, "GetZqzyhg_hgllAdd",
       RateDoc(r1, "2026-03-02", "2.5"), true},
      {"a segment of the same reserved number", rate_on_r1, "VIVIVOD_FdzlxAdd",
       SegmentDoc(r1, "2026-03-02", "2026-03-06"), true},
      {"a reservation beside a reserved number's editor", rate_on_r1, "GetZqzyhg_ID", "", false},
      {"the save of the same reserved number", rate_on_r1, "ADD_ZQZYHG_Hgxx",
       NewContractDoc(r1, "WL-R1"), true},
      {"a new contract of the number being saved", save_of_wl_x, "ADD_ZQZYHG_Hgxx",
       NewContractDoc(Reserve(server), "WL-X"), true},
      {"a new contract of another number", save_of_wl_x, "ADD_ZQZYHG_Hgxx",
       NewContractDoc(Reserve(server), "WL-Y"), false},
      {"a contract renamed to the number being saved", save_of_wl_x, "Edit_ZQZYHG_Hgxx",
       edit(a3, "WL-X"), true},
      {"a reservation beside another reservation", numbering, "GetZqzyhg_ID", "", true},
      {"a booking beside a reservation", numbering, "Add_ZQZYHG_HgLS",
       FlowDoc(a, "ZJ", "2025-03-13", "1.00"), false},
      {"a booking beside a whole-schema writer", whole_schema, "Add_ZQZYHG_HgLS",
       FlowDoc(b, "ZJ", "2025-03-13", "1.00", 0, "2001"), true},
      {"an accrual beside a whole-schema writer", whole_schema, "VIVIVOD_AccrueInterest",
       accrue(2001), true},
      {"a reservation beside a whole-schema writer", whole_schema, "GetZqzyhg_ID", "", true},
  };
  // The cases share one database and their calls really write, so their order matters. The save of
  // r1 comes after the other cases holding r1, because it turns the reservation into a contract
  // and LockReservation would no longer find it. Likewise the deletion of a2 is the last case to
  // use a2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outcomes are checked: a missing wait means that a lock is absent or too narrow, an
    // unexpected one that it covers more than the call changes.
    EXPECT_EQ(Waits(server, c.hold, c.method, c.doc), c.waits);
  }
}

KX_SERVER_BACKENDS(WriteLocksTest);

}  // namespace
}  // namespace kx::server::testing

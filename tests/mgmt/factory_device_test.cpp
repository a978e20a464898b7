// The management plug-in's factory, product table and device, used directly
// and through the built library as the management host loads it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "mgmt/kisyu2wj_device.h"
#include "mgmt/kisyu2wj_factory.h"
#include "mgmt/kisyu2wj_option.h"
#include "mgmt/product_table.h"

namespace {

// Checks that the product table, the factory and the device agree row by row, first with the
// classes linked in and then through the shared library's entry point. A product id goes into the
// factory, the device it makes answers create_interface for this settings id, and the result is
// cast from void* to IHNWOption. Objects are held by raw pointer and ended with destroy(): the
// option before its device, the device before the factory, and the library unloaded last. Failed
// lookups must also clear the out pointer.
constexpr char kSettingsId[] = "8efe57fc-385f-45a3-953d-343e38e74912";
constexpr char kSuffix[] = "#HNW150";

// The length is compared first, because the subtraction would wrap round for a text shorter than
// the tail and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Two neighbouring rows describe one model. They share model name and sales id, and the second
// product id is the first with ".1" put in before the suffix.
TEST(ProductTable, TwentyRowsInPairsWithNullTerminatedColumns) {
    using namespace kelmgmt;
    std::set<std::string> models;
    for (size_t row = 0; row < kProductRows; ++row) {
        // These checks stop the test before a null reaches the std::string constructors below,
        // where it would be undefined behaviour.
        ASSERT_NE(kProductIds[row], nullptr) << row;
        ASSERT_NE(kModelNames[row], nullptr) << row;
        ASSERT_NE(kSalesProductIds[row], nullptr) << row;
        EXPECT_TRUE(kProductFlags[row]) << row;
        const std::string id = kProductIds[row];
        const std::string sales = kSalesProductIds[row];
        EXPECT_TRUE(EndsWith(id, kSuffix)) << id;
        EXPECT_TRUE(EndsWith(sales, kSuffix)) << sales;
        EXPECT_EQ(sales.size(), 4 + std::strlen(kSuffix)) << sales;
        models.insert(kModelNames[row]);
    }
    // Each column has one entry more than kProductRows, a null that ends it for a host that walks
    // the list without knowing the count.
    EXPECT_EQ(kProductIds[kProductRows], nullptr);
    EXPECT_EQ(kModelNames[kProductRows], nullptr);
    EXPECT_EQ(kSalesProductIds[kProductRows], nullptr);
    // The set drops repeated names, so twenty rows in pairs leave ten.
    EXPECT_EQ(models.size(), 10u);
    for (size_t row = 0; row < kProductRows; row += 2) {
        std::string first = kProductIds[row];
        // The insertion point lies before the suffix: "X#HNW150" becomes "X.1#HNW150".
        first.insert(first.size() - std::strlen(kSuffix), ".1");
        EXPECT_EQ(first, kProductIds[row + 1]);
        EXPECT_STREQ(kModelNames[row], kModelNames[row + 1]);
        EXPECT_STREQ(kSalesProductIds[row], kSalesProductIds[row + 1]);
    }
    EXPECT_NE(kServerTypes[0], 0);
    EXPECT_NE(kServerTypes[1], 0);
    EXPECT_EQ(kServerTypes[2], 0);
}

// Holds a factory made with new and ended through its own destroy(), so a test must not delete or
// destroy it itself.
class FactoryTest : public ::testing::Test {
  protected:
    ~FactoryTest() override { factory_->destroy(); }
    CKisyu2WJFactory* factory_ = new CKisyu2WJFactory();
};

TEST_F(FactoryTest, EveryRowMakesADeviceAndBothRowsOfAPairNameTheSameModel) {
    EXPECT_STREQ(factory_->factory_guid(), "e5547cf6-12bd-49c2-9145-81987ac81b7b");
    EXPECT_EQ(factory_->row_count(), kelmgmt::kProductRows);
    for (size_t row = 0; row < kelmgmt::kProductRows; ++row) {
        IPmdDevice* device = nullptr;
        ASSERT_EQ(factory_->create_device(kelmgmt::kProductIds[row], &device), 0) << row;
        ASSERT_NE(device, nullptr);
        EXPECT_STREQ(device->get_product_id(), kelmgmt::kProductIds[row]);
        EXPECT_STREQ(device->get_model_name(), kelmgmt::kModelNames[row]);
        // Flipping the lowest bit gives the partner row, 6 to 7 and 7 to 6, which works because
        // pairs start at even rows.
        EXPECT_STREQ(device->get_model_name(), kelmgmt::kModelNames[row ^ 1u]);
        device->destroy();
    }
}

TEST_F(FactoryTest, UnknownOrNullProductIdCreatesNothing) {
    // A real id is the base of the near misses. The 7 cut off below is the length of "#HNW150",
    // and the ".1" appended there lands behind the suffix, where the table never has it.
    const std::string first = kelmgmt::kProductIds[0];
    // Near misses: no suffix, other case of the suffix, a suffix twice.
    const std::string unknown[] = {"1.3.6.1.4.1.32473.2.1.999#HNW150",
                                   first.substr(0, first.size() - 7),
                                   first.substr(0, first.size() - 7) + "#hnw150", first + ".1", ""};
    for (const std::string& id : unknown) {
        // The pointer starts as its own address, a non-null value that is never followed, so a
        // null afterwards proves that the call wrote it.
        IPmdDevice* device = reinterpret_cast<IPmdDevice*>(&device);
        EXPECT_EQ(factory_->create_device(id.c_str(), &device), -1) << id;
        EXPECT_EQ(device, nullptr) << id;
        // Filled again, since the call before has just cleared it.
        device = reinterpret_cast<IPmdDevice*>(&device);
        EXPECT_EQ(factory_->create_device_object(id.c_str(), &device), -1) << id;
        EXPECT_EQ(device, nullptr) << id;
    }
    IPmdDevice* device = nullptr;
    EXPECT_EQ(factory_->create_device(nullptr, &device), -1);
    EXPECT_EQ(device, nullptr);
    // A missing out pointer has its own result, -2, while a null id counts as unknown and gives
    // -1.
    EXPECT_EQ(factory_->create_device(kelmgmt::kProductIds[0], nullptr), -2);
}

TEST_F(FactoryTest, HostInterfacesAnswerTheTable) {
    void* sap = nullptr;
    ASSERT_EQ(factory_->query_interface(HNW_IID_SAP_DEVICE_INFORMATION, &sap), 0);
    // A void* must be cast back to the very interface that was asked for; another base of the
    // factory may lie at another address.
    const auto* information = static_cast<IPmdSAPDeviceInformation*>(sap);
    // Pointers are compared, not contents: the factory hands out the table's own arrays, so a host
    // must not free them.
    EXPECT_EQ(information->get_supported_server_types(), kelmgmt::kServerTypes);
    EXPECT_EQ(information->get_supported_sap_product_ids(), kelmgmt::kSalesProductIds);
    void* snmp = nullptr;
    ASSERT_EQ(factory_->query_interface(HNW_IID_SNMP_USER_DEVICE_FACTORY, &snmp), 0);
    IPmdDevice* device = nullptr;
    ASSERT_EQ(static_cast<IPmdSNMPUserDeviceFactory*>(snmp)->create_snmp_user_device_object(
                  kelmgmt::kProductIds[3], &device),
              0);
    EXPECT_STREQ(device->get_model_name(), kelmgmt::kModelNames[3]);
    device->destroy();
    void* none = &none;
    EXPECT_EQ(factory_->query_interface("IPmdNothing", &none), -5);
    EXPECT_EQ(none, nullptr);
}

TEST(DeviceTest, CreateInterfaceMakesTheSettingsObjectForTheExactIdOnly) {
    auto* device = new CKisyu2WJDevice(kelmgmt::kProductIds[6], kelmgmt::kModelNames[6]);
    void* object = nullptr;
    ASSERT_EQ(device->create_interface(kSettingsId, &object), 0);
    ASSERT_NE(object, nullptr);
    auto* option = static_cast<IHNWOption*>(object);
    EXPECT_TRUE(option->is_supported_driver_type(3));
    option->destroy();

    std::string upper = kSettingsId;
    // The step through unsigned char is needed because toupper is undefined for negative char
    // values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The id in capitals, with a space added, empty, another interface's id, and without its first
    // character: the comparison is exact, with no trimming and no folding of case.
    const std::string wrong[] = {upper, std::string(kSettingsId) + " ", "", HNW_IID_DEVICE,
                                 std::string(kSettingsId).substr(1)};
    for (const std::string& id : wrong) {
        object = &object;
        EXPECT_EQ(device->create_interface(id.c_str(), &object), -5) << id;
        EXPECT_EQ(object, nullptr) << id;
    }
    EXPECT_EQ(device->create_interface(nullptr, &object), -2);
    EXPECT_EQ(device->create_interface(kSettingsId, nullptr), -2);

    // The object operations answer through the device's bases.
    const char* classId = nullptr;
    EXPECT_EQ(device->get_class_id(&classId), 0);
    EXPECT_STREQ(classId, HNW_CLSID_DEVICE);
    void* asDevice = nullptr;
    EXPECT_EQ(device->query_interface(HNW_IID_DEVICE, &asDevice), 0);
    // The cast moves to the IPmdDevice base, so the addresses match only if query_interface
    // answered with that same base.
    EXPECT_EQ(asDevice, static_cast<IPmdDevice*>(device));
    CPmdPropertyList set;
    set.values["Location"] = "Floor 2";
    EXPECT_EQ(device->set_property_list(&set), 0);
    CPmdPropertyList get;
    // Naming the key creates an empty entry, and that entry is the request get_property_list fills
    // in.
    get.values["Location"];
    EXPECT_EQ(device->get_property_list(&get), 0);
    EXPECT_EQ(get.values["Location"], "Floor 2");
    device->destroy();
}

// The host's road: load the library, find the one export by its plain name,
// and use what it answers.
TEST(PluginLibrary, LoadsAndMakesTheFactoryThroughItsExport) {
    // RTLD_NOW resolves all functions here, so a missing one fails the load and not a later call.
    // RTLD_LOCAL keeps the library's symbols out of other lookups.
    void* library = dlopen(KEL_MGMT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using CreateFactory = IPmdDeviceFactory* (*)();
    // The compiler cannot check this cast; CreateFactory has to match the exported function's
    // signature by hand.
    auto create = reinterpret_cast<CreateFactory>(dlsym(library, "pmd_create_factory"));
    ASSERT_NE(create, nullptr) << dlerror();
    // Nothing of the plug-in's classes is exported besides the entry point.
    EXPECT_EQ(dlsym(library, "_ZTV16CKisyu2WJFactory"), nullptr);

    IPmdDeviceFactory* factory = create();
    ASSERT_NE(factory, nullptr);
    const char* const* ids = factory->get_supported_product_ids();
    ASSERT_NE(ids, nullptr);
    // Counted up to the closing null, as a host does that sees only the library. The bound of 100
    // ends the loop if the null never comes.
    size_t count = 0;
    while (ids[count] != nullptr && count < 100) ++count;
    EXPECT_EQ(count, 20u);
    EXPECT_STREQ(factory->get_model_name(ids[0], nullptr),
                 factory->get_model_name(ids[1], nullptr));

    IPmdDevice* device = nullptr;
    ASSERT_EQ(factory->create_device_object(ids[4], &device), 0);
    ASSERT_NE(device, nullptr);
    void* object = nullptr;
    ASSERT_EQ(device->create_interface(kSettingsId, &object), 0);
    auto* option = static_cast<IHNWOption*>(object);
    ASSERT_EQ(option->refresh_driver_name(), 0);
    EXPECT_EQ(std::string(option->get_ps_driver_name()),
              std::string("ZQ ") + device->get_model_name() + " PS");
    option->destroy();
    EXPECT_EQ(device->create_interface("8EFE57FC-385F-45A3-953D-343E38E74912", &object), -5);
    device->destroy();

    IPmdDevice* none = nullptr;
    EXPECT_EQ(factory->create_device_object("1.3.6.1.4.1.32473.9#HNW150", &none), -1);
    EXPECT_EQ(none, nullptr);
    // The code of destroy() lies in the library, so the factory has to go before dlclose unmaps
    // it.
    factory->destroy();
    dlclose(library);
}

}  // namespace

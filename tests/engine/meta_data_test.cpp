/*
 * Checks the descriptor through which a connection answers questions about its database: what it
 * remembers, what it asks the driver again, and how it ends. The test source counts the questions
 * that reach it under keys such as "limit 13", so asking twice and finding 1 or 2 tells a
 * remembered answer from a repeated one. A connection gives out the same descriptor until it is
 * closed or the descriptor is disposed. A reference held beyond that still points to a live
 * object, but its questions throw.
 */
#include "kyr/engine/meta_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.h"
#include "kyr/platform/component/exception.h"
#include "kyr/platform/component/object.h"
#include "kyr/platform/component/property_value.h"
#include "kyr/platform/text/encoding.h"

namespace kyr::test {
namespace {

using MetaData = EngineTest;

/// Counts how often it was told that an object goes.
class Listener final : public XEventListener, public XaqObject {
 public:
  // Answers for XEventListener itself and leaves other ids to XaqObject. The cast picks the
  // listener base, since the class has two bases to choose from.
  bool queryInterface(Uik uik, XInterfaceRef& result) override {
    if (uik == XEventListener::getSmartUik())
      return (result = static_cast<XEventListener*>(this)).is();
    return XaqObject::queryInterface(uik, result);
  }
  void disposing(const EventObject&) override { ++told; }
  int told = 0;
};

TEST_F(MetaData, AsksTheDriverOncePerIdAndAgainForWhatItDidNotKnow) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef descriptor = connection->GetMetaData();
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(connection->GetMetaData(), descriptor) << "made once";

  EXPECT_TRUE(descriptor->isCapable(13));
  EXPECT_TRUE(descriptor->isCapable(13));
  EXPECT_EQ(source.metaDataQuestions["capability 13"], 1);

  // ProductName is the info asked for as 21 below; 17 is left without a value.
  source.SetInfo(MetaInfo::ProductName, "Memory");
  EXPECT_FALSE(descriptor->getInfo(17).hasValue());
  EXPECT_FALSE(descriptor->getInfo(17).hasValue());
  EXPECT_EQ(source.metaDataQuestions["info 17"], 2) << "a void answer is asked again";
  EXPECT_EQ(descriptor->getInfo(21).getString(), u"Memory");
  EXPECT_EQ(descriptor->getInfo(21).getString(), u"Memory");
  EXPECT_EQ(source.metaDataQuestions["info 21"], 1);

  source.limits[MetaLimit::TableName] = -1;
  // A limit of -1 is handed through but not kept, so the driver is asked again; the 30 below is
  // kept after one question.
  EXPECT_EQ(descriptor->getLimit(13), -1);
  EXPECT_EQ(descriptor->getLimit(13), -1);
  EXPECT_EQ(source.metaDataQuestions["limit 13"], 2);
  source.limits[MetaLimit::ColumnName] = 30;
  EXPECT_EQ(descriptor->getLimit(3), 30);
  EXPECT_EQ(descriptor->getLimit(3), 30);
  EXPECT_EQ(source.metaDataQuestions["limit 3"], 1);

  descriptor->canConvert(4, 12);
  descriptor->canConvert(4, 12);
  EXPECT_EQ(source.metaDataQuestions["convert"], 2) << "never cached";
}

TEST_F(MetaData, IdsBeyondTheCachesAreAskedEveryTime) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef descriptor = connection->GetMetaData();
  // The negative ids, down to the smallest that 16 bits hold, would reach in front of a cache if
  // only its upper end were checked.
  for (const std::int16_t id : {std::int16_t{-1}, std::int16_t{16}, std::int16_t{38},
                                std::int16_t{1000}, std::int16_t{-32768}}) {
    EXPECT_FALSE(descriptor->isCapable(id));
    EXPECT_FALSE(descriptor->isCapable(id));
    EXPECT_EQ(source.metaDataQuestions["capability " + std::to_string(id)], 2) << id;
    descriptor->getLimit(id);
    descriptor->getLimit(id);
    EXPECT_EQ(source.metaDataQuestions["limit " + std::to_string(id)], 2) << id;
    descriptor->getInfo(id);
    descriptor->getInfo(id);
    EXPECT_EQ(source.metaDataQuestions["info " + std::to_string(id)], 2) << id;
  }
}

TEST_F(MetaData, ListsTheTypesAndTheUserAsTheyAreNow) {
  KyrTypeInfo text;
  text.typeName = "TEXT";
  text.type = KyrDatabaseType::VarChar;
  text.precision = 255;
  text.flags = {TypeInfoFlag::Nullable, TypeInfoFlag::CaseSensitive};
  text.literalPrefix = "'";
  source.types = {text};
  KyrConnection* connection = OpenTestConnection(";UID=anna");
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef descriptor = connection->GetMetaData();
  // The user comes from the UID of the connect string.
  EXPECT_EQ(descriptor->getInfo(37).getString(), u"anna");

  const XaqAny types = descriptor->getInfo(36);
  ASSERT_EQ(types.getTypeClass(), TypeClass::Sequence);
  // The type class checked above says only that this is a sequence. The element type in the cast
  // has to match what the descriptor stores, as nothing verifies it at run time.
  const auto& list = *static_cast<const Sequence<Sequence<PropertyValue>>*>(types.get());
  ASSERT_EQ(list.getLen(), 1u);
  std::vector<std::u16string> names;
  for (const PropertyValue& property : list[0]) names.push_back(property.Name);
  // The order counts as well as the names: the checks below pick properties by position, such as 6
  // for NULLABLE and 10 for AUTO_INCREMENT.
  EXPECT_EQ(names, (std::vector<std::u16string>{
                       u"TYPE_NAME", u"DATA_TYPE", u"PRECISION", u"LITERAL_PREFIX",
                       u"LITERAL_SUFFIX", u"CREATE_PARAMS", u"NULLABLE", u"CASE_SENSITIVE",
                       u"SEARCHABLE", u"UNSIGNED_ATTRIBUTE", u"AUTO_INCREMENT", u"LOCAL_TYPE_NAME",
                       u"MINIMUM_SCALE", u"MAXIMUM_SCALE"}));
  EXPECT_EQ(list[0][0].Value.getString(), u"TEXT");
  // VarChar arrives as the number 12 in 16 bits, while the precision is read as 32 bits.
  EXPECT_EQ(list[0][1].Value.getINT16(), 12);
  EXPECT_EQ(list[0][2].Value.getINT32(), 255);
  EXPECT_EQ(list[0][3].Value.getString(), u"'");
  EXPECT_TRUE(list[0][6].Value.getBOOL());
  EXPECT_TRUE(list[0][7].Value.getBOOL());
  EXPECT_FALSE(list[0][10].Value.getBOOL());
  EXPECT_EQ(list[0][0].Handle, -1);

  // Added while the connection is open, the second type is looked for only after closing and
  // opening again, through the new descriptor.
  source.types.push_back(text);
  connection->Close();
  ASSERT_TRUE(connection->Open());
  const XDatabaseDescriptorRef reopened = connection->GetMetaData();
  EXPECT_NE(reopened, descriptor) << "a closed connection makes its descriptor anew";
  const XaqAny refilled = reopened->getInfo(36);
  // The length does not depend on the element type, so the base class is enough here.
  EXPECT_EQ(static_cast<const BaseSequence*>(refilled.get())->getLen(), 2u);
}

TEST_F(MetaData, OnceDisposedItTellsItsListenersOnceAndAnswersNoMore) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef descriptor = connection->GetMetaData();
  // The test's own reference keeps the listener readable after the descriptor has let go of it.
  const Reference<Listener> listener(new Listener);
  const XComponentRef component = XComponentRef::query(descriptor);
  ASSERT_TRUE(component);
  component->addEventListener(listener.get());

  // Closing the connection disposes its descriptor, which is when the listener is told.
  connection->Close();
  EXPECT_EQ(listener->told, 1);
  // Disposing a second time is allowed and must not tell the listener again.
  component->dispose();
  EXPECT_EQ(listener->told, 1);
  EXPECT_THROW(descriptor->isCapable(13), DatabaseException);
  EXPECT_THROW(descriptor->getInfo(37), DatabaseException);
  EXPECT_THROW(descriptor->getLimit(3), DatabaseException);
  EXPECT_THROW(descriptor->canConvert(4, 12), DatabaseException);
  try {
    descriptor->getInfo(1);
  } catch (const DatabaseException& error) {
    EXPECT_FALSE(error.getMessage().empty());
    EXPECT_EQ(error.getErrorCode(), 0);
    // The error carries the descriptor as its context, so a handler can see which object refused.
    EXPECT_EQ(error.getContext(), XInterfaceRef(descriptor.get()));
  }
}

TEST_F(MetaData, OffersItsInterfacesAndDescribesItsClass) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  const XDatabaseDescriptorRef descriptor = connection->GetMetaData();
  XInterfaceRef found;
  EXPECT_TRUE(descriptor->queryInterface(Uik::XComponent, found));
  EXPECT_EQ(found, XInterfaceRef(descriptor.get()));
  EXPECT_TRUE(descriptor->queryInterface(Uik::XInterface, found));
  // The result still holds the object from the query before, so finding it empty proves that a
  // failed query clears it.
  EXPECT_FALSE(descriptor->queryInterface(Uik::XTypeConverter, found));
  EXPECT_FALSE(found);

  // getIdlClasses is called on the concrete class, hence the way down from the interface.
  const auto* metaData = dynamic_cast<const KyrMetaData*>(descriptor.get());
  ASSERT_NE(metaData, nullptr);
  const Sequence<XIdlClassRef> classes = metaData->getIdlClasses();
  ASSERT_EQ(classes.getLen(), 1u);
  EXPECT_EQ(classes[0]->getName(), u"KyrMetaData");
  EXPECT_EQ(classes[0], metaData->getIdlClasses()[0]) << "made once";
  EXPECT_TRUE(classes[0]->offers(Uik::XDatabaseDescriptor));
  EXPECT_TRUE(classes[0]->offers(Uik::XComponent));
  EXPECT_TRUE(classes[0]->offers(Uik::XInterface)) << "through XaqObject";
  ASSERT_EQ(classes[0]->getSuperclasses().getLen(), 1u);
  EXPECT_EQ(classes[0]->getSuperclasses()[0]->getName(), u"XaqObject");
}

TEST_F(MetaData, DisposingThroughAPlainPointerEndsTheLinkSafely) {
  KyrConnection* connection = OpenTestConnection();
  ASSERT_NE(connection, nullptr);
  // The references returned by GetMetaData and query end with this statement; from here on the
  // connection alone keeps the object behind the plain pointer alive.
  XComponent* component = XComponentRef::query(connection->GetMetaData()).get();
  ASSERT_NE(component, nullptr);
  // The connection holds the only reference, which disposing drops.
  component->dispose();
  // The pointer is not used again after dispose. The connection must have noticed the loss,
  // because it makes another descriptor instead of returning the old one.
  const XDatabaseDescriptorRef fresh = connection->GetMetaData();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->isCapable(13));
  // One making for the disposed descriptor and one for the fresh one.
  EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "1:GetMetaDataImpl"), 2);
}

TEST_F(MetaData, ADescriptorOutlivesItsConnectionSafely) {
  XDatabaseDescriptorRef descriptor;
  {
    // CreateConnection does not list the connection in the environment, so the reference taken
    // next is the only one.
    KyrConnection* connection = environment->CreateConnection(kTestConnect);
    connection->AddRef();
    ASSERT_TRUE(connection->Open());
    descriptor = connection->GetMetaData();
    connection->ReleaseRef();  // never listed: this destroys it
  }
  // The descriptor is still held here, so a count of 1 shows that it does not keep its connection
  // alive.
  EXPECT_EQ(source.connectionsDestroyed, 1);
  EXPECT_THROW(descriptor->getInfo(37), DatabaseException);
}

}  // namespace
}  // namespace kyr::test

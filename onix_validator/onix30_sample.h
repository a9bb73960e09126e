/*
 * Supplies the text of a small ONIX message as a product function and two constants. A caller
 * writes the root tag itself, with the namespace attribute inside it, then the header, then as
 * many products as it needs, then the closing tag.
 */
#pragma once
// A valid ONIX 3.0 reference message in pieces, shared by the engine's tests and the benchmark that
// builds large messages from it.
#include <string>

namespace kalvet::testing {

// One product valid against the 3.0 reference XSD and RELAX NG and the Google profile.
inline std::string onix30_product(const std::string& isbn, const std::string& title) {
  // The isbn goes in twice, as the end of the record reference and as the identifier value, so
  // products with different isbns also get different references. Both arguments are pasted in as
  // they are: a title holding an ampersand or a less-than sign must arrive already escaped, or the
  // message is not well-formed.
  return R"(  <Product>
    <RecordReference>zelq-)" + isbn + R"(</RecordReference>
    <NotificationType>03</NotificationType>
    <ProductIdentifier>
      <ProductIDType>15</ProductIDType>
      <IDValue>)" + isbn + R"(</IDValue>
    </ProductIdentifier>
    <DescriptiveDetail>
      <ProductComposition>00</ProductComposition>
      <ProductForm>EA</ProductForm>
      <TitleDetail>
        <TitleType>01</TitleType>
        <TitleElement>
          <TitleElementLevel>01</TitleElementLevel>
          <TitleText>)" + title + R"(</TitleText>
        </TitleElement>
      </TitleDetail>
      <Contributor>
        <ContributorRole>A01</ContributorRole>
        <PersonName>Jeanne Martin</PersonName>
      </Contributor>
    </DescriptiveDetail>
    <PublishingDetail>
      <Publisher>
        <PublishingRole>01</PublishingRole>
        <PublisherName>Éditions Zelq</PublisherName>
      </Publisher>
      <PublishingDate>
        <PublishingDateRole>01</PublishingDateRole>
        <Date>20240101</Date>
      </PublishingDate>
      <SalesRights>
        <SalesRightsType>01</SalesRightsType>
        <Territory>
          <RegionsIncluded>WORLD</RegionsIncluded>
        </Territory>
      </SalesRights>
    </PublishingDetail>
    <ProductSupply>
      <Market>
        <Territory>
          <RegionsIncluded>WORLD</RegionsIncluded>
        </Territory>
      </Market>
      <SupplyDetail>
        <Supplier>
          <SupplierRole>01</SupplierRole>
          <SupplierName>Zelq Diffusion</SupplierName>
        </Supplier>
        <ProductAvailability>20</ProductAvailability>
        <Price>
          <PriceType>02</PriceType>
          <PriceAmount>9.99</PriceAmount>
          <CurrencyCode>EUR</CurrencyCode>
          <Territory>
            <RegionsIncluded>WORLD</RegionsIncluded>
          </Territory>
        </Price>
      </SupplyDetail>
    </ProductSupply>
  </Product>
)";
}

// The sender name has a non-ASCII letter, so the encoding a message declares must match the bytes
// stored here.
inline const std::string ONIX30_HEADER = R"(  <Header>
    <Sender>
      <SenderName>Éditions Zelq</SenderName>
    </Sender>
    <SentDateTime>20240101</SentDateTime>
  </Header>
)";

// The leading space lets this follow the tag name or another attribute directly.
inline const std::string ONIX30_NAMESPACE = R"( xmlns="http://ns.editeur.org/onix/3.0/reference")";

}  // namespace kalvet::testing

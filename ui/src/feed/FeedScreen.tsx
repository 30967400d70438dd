// The signed-in page with its how-to tours, as one chunk of its own: the start page
// (signed out) never runs this code or the feed engine and drag-and-drop behind it, so
// the page loads it only when a session first shows the feed.
import { HowtoProvider } from '../howto/HowtoProvider';
import { FeedPage, type FeedPageProps } from './FeedPage';

export default function FeedScreen(props: FeedPageProps) {
  return (
    <HowtoProvider>
      <FeedPage {...props} />
    </HowtoProvider>
  );
}
